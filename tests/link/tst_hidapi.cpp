// The text of a failed write on the real HID layer.

#include "link/hid/hidapibackend.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

class TestHidapi : public QObject
{
    Q_OBJECT
private slots:
    void writeErrorText()
    {
        // No error number left: a plain failure, never the text of "no error".
        QCOMPARE(WriteErrorText(0), QStringLiteral("写入设备失败"));
        const QString lost = WriteErrorText(ENODEV);
        QVERIFY(lost.startsWith(QStringLiteral("写入设备失败: ")));
        QVERIFY(lost.endsWith(QString::fromLocal8Bit(std::strerror(ENODEV))));
    }
};

QTEST_MAIN(TestHidapi)
#include "tst_hidapi.moc"
