/*
 * Keys each setting as group/name in a settings file opened anew on every access. Each add() reads
 * the stored value and applies it only if the control can take it. Only then does it connect the
 * control's change signal to write every later value back, so restoring a value does not store it
 * again.
 */
#include "pages/rememberedsettings.h"

#include "session/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>

RememberedSettings::RememberedSettings(const QString &group, QObject *parent) : QObject(parent), group(group) {}

QString RememberedSettings::key(const char *name) const
{
    return group + QLatin1Char('/') + QLatin1String(name);
}

QString RememberedSettings::text(const char *name) const
{
    return settings::open().value(key(name)).toString();
}

void RememberedSettings::store(const char *name, const QString &value)
{
    settings::open().setValue(key(name), value);
}

void RememberedSettings::add(const char *name, QComboBox *box)
{
    const QVariant stored = settings::open().value(key(name));
    // A stored text the box no longer lists gives -1 and leaves the current choice as it is.
    const int index = stored.isValid() ? box->findText(stored.toString()) : -1;
    if (index >= 0)
        box->setCurrentIndex(index);
    // The name pointer itself is captured, so the string it points to must outlive the control;
    // string literals do.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, name, box] { store(name, box->currentText()); });
}

void RememberedSettings::add(const char *name, QCheckBox *box)
{
    const QVariant stored = settings::open().value(key(name));
    if (stored.isValid())
        box->setChecked(stored.toBool());
    connect(box, &QCheckBox::toggled, this,
            [this, name](bool checked) { settings::open().setValue(key(name), checked); });
}

void RememberedSettings::add(const char *name, QLineEdit *edit)
{
    const QVariant stored = settings::open().value(key(name));
    if (stored.isValid()) {
        QString value = stored.toString();
        int position = 0;
        // Only an Invalid verdict drops the value; Intermediate text is restored, cut to the
        // field's maxLength.
        if (!edit->validator() || edit->validator()->validate(value, position) != QValidator::Invalid)
            edit->setText(value.left(edit->maxLength()));
    }
    connect(edit, &QLineEdit::textChanged, this, [this, name](const QString &value) { store(name, value); });
}

void RememberedSettings::add(const char *name, QSpinBox *box)
{
    bool ok = false;
    const int value = settings::open().value(key(name)).toInt(&ok);
    // toInt fails on a missing or non-numeric value, so ok also covers a setting never stored.
    if (ok && value >= box->minimum() && value <= box->maximum())
        box->setValue(value);
    connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, name](int changed) { settings::open().setValue(key(name), changed); });
}

void RememberedSettings::add(const char *name, QDoubleSpinBox *box)
{
    bool ok = false;
    const double value = settings::open().value(key(name)).toDouble(&ok);
    if (ok && value >= box->minimum() && value <= box->maximum())
        box->setValue(value);
    connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this, name](double changed) { settings::open().setValue(key(name), changed); });
}
