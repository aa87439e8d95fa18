/*
 * Derives two things from a module table: the order in which time-outs are attributed, and a list
 * of the faults that break the table's rules. Both only read the rows and keep table order within
 * each result.
 */
#include "link/linkmodule.h"

#include <QSet>

std::vector<int> TimeOutOrder(const ModuleRow *rows, int count)
{
    std::vector<int> order;
    // There are two passes: the setting rows first, then the rest, and each group stays in table
    // order. With voltage, pwm and generator at rows 3–5, the order begins 3, 4, 5, 0, 1, 2, 6.
    for (bool setting : {true, false}) {
        for (int row = 0; row < count; ++row) {
            if (rows[row].setting == setting)
                order.push_back(row);
        }
    }
    return order;
}

QStringList ModuleTableFaults(const ModuleRow *rows, int count)
{
    QStringList faults;
    QSet<QByteArray> names;
    for (int row = 0; row < count; ++row) {
        const ModuleRow &module = rows[row];
        // A null name reads as empty, so it is reported as missing instead of being read through.
        const QByteArray name(module.name ? module.name : "");
        if (name.isEmpty())
            faults << QStringLiteral("row %1 has no name").arg(row);
        else if (names.contains(name))
            faults << QStringLiteral("%1 is named twice").arg(QString::fromLatin1(name));
        names.insert(name);
        if (module.setting && module.routing != Routing::Always)
            faults << QStringLiteral("%1 would not hear its own !M").arg(QString::fromLatin1(name));
        if (module.setting && module.exclusive_message)
            faults << QStringLiteral("%1 is a setting module and exclusive").arg(QString::fromLatin1(name));
        // A reply prefix such as "!C" has two characters, so any other length could never match
        // the expected prefix.
        if (module.dropped_when && qstrlen(module.dropped_when) != 2)
            faults << QStringLiteral("%1 is dropped on no reply prefix").arg(QString::fromLatin1(name));
    }
    return faults;
}
