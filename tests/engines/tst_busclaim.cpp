// The hand-over of an open bus to a programmer: where the bus's replies go (the link's module
// flags) as programmers take the bus and give it back, and when the bus was closed meanwhile.

#include "engines/busclaim.h"
#include "link/rcvdata.h"

#include <QtTest>

namespace {
constexpr ModuleHandle bus{"i2c"};
constexpr ModuleHandle eeprom{"i2ceeprom"};
constexpr ModuleHandle boot{"i2cboot"};

// The flags of the bus, the EEPROM window and the boot window, as "101".
QByteArray flags(RcvData &link)
{
    QByteArray text;
    for (ModuleHandle m : {bus, eeprom, boot})
        text += link.flag(m) ? '1' : '0';
    return text;
}
} // namespace

class TestBusClaim : public QObject
{
    Q_OBJECT

private slots:
    void handOverAndBack()
    {
        RcvData link(nullptr);
        BusClaim claim(bus);
        claim.opened("?M IIC_NORMAL MSTM \r\n");
        link.flag(bus) = 1;
        QCOMPARE(claim.openLine(), QByteArray("?M IIC_NORMAL MSTM \r\n"));

        claim.handOver(link, eeprom);
        QCOMPARE(flags(link), QByteArray("010"));
        // The other window takes the bus from the first; the first closing later gives nothing back.
        claim.handOver(link, boot);
        QCOMPARE(flags(link), QByteArray("001"));
        link.flag(eeprom) = 0;
        claim.release(link, eeprom);
        QCOMPARE(flags(link), QByteArray("001"));
        QCOMPARE(claim.holder()->row(), boot.row());

        link.flag(boot) = 0;
        claim.release(link, boot);
        QCOMPARE(flags(link), QByteArray("100"));
        QVERIFY(!claim.holder());
    }

    // A bus closed while a programmer held it (time-out, adapter closed) does not count as open
    // once the programmer is done; a new open hands over again from a clean state.
    void aClosedBusIsNotGivenBack()
    {
        RcvData link(nullptr);
        BusClaim claim(bus);
        claim.opened("?M IIC_NORMAL MSTM \r\n");
        claim.handOver(link, eeprom);
        claim.closed();
        link.flag(eeprom) = 0;
        claim.release(link, eeprom);
        QCOMPARE(flags(link), QByteArray("000"));

        // A window of the last open left holding the bus loses it at the next hand-over.
        claim.opened("?M IIC_NORMAL MSTM \r\n");
        claim.handOver(link, boot);
        claim.closed();
        claim.opened("?M IIC_NORMAL MSTM \r\n");
        link.flag(bus) = 1;
        claim.handOver(link, eeprom);
        QCOMPARE(flags(link), QByteArray("010"));
    }
};

QTEST_GUILESS_MAIN(TestBusClaim)
#include "tst_busclaim.moc"
