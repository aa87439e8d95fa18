#pragma once
// One choice of a bus setting: the label a settings box shows and what the open line carries.

#include <QString>
#include <QStringList>

#include <cstddef>

namespace terminal {

struct Choice {
    const char *label;
    const char *sent;
};
template <std::size_t N> QStringList Labels(const Choice (&choices)[N])
{
    QStringList list;
    for (const Choice &c : choices)
        list << QString::fromUtf8(c.label);
    return list;
}

} // namespace terminal
