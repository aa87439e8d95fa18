#pragma once
// A page's settings kept in the program's settings file, in a group of their own: each control
// added is set to its stored value at once and stores every later change of it, so the page
// opens the next time as it was left.

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

class RememberedSettings : public QObject
{
    Q_OBJECT
public:
    RememberedSettings(const QString &group, QObject *parent);

    // A choice is stored by its text and restored when the box still offers it.
    void add(const char *key, QComboBox *box);
    void add(const char *key, QCheckBox *box);
    // A stored text the field's validator refuses is left out.
    void add(const char *key, QLineEdit *edit);
    // A stored number out of the box's range is left out.
    void add(const char *key, QSpinBox *box);
    void add(const char *key, QDoubleSpinBox *box);

    // A value that is not a control's (the last folder).
    QString text(const char *key) const;
    void store(const char *key, const QString &value);

private:
    QString key(const char *name) const;
    QString group;
};
