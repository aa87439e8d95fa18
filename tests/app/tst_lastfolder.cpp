// Where the file dialogs start: one folder per kind of file, kept in the settings file, taken
// over from the per-page folder of older settings files.

#include "buses/i2c.h"
#include "buses/uart.h"
#include "session/settings.h"
#include "support/lastfolder.h"
#include "windowfixture.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestLastFolder : public QObject
{
    Q_OBJECT
private slots:
    void oneFolderPerKind()
    {
        Workdir run;
        QTemporaryDir hex, text;
        const QString writable = runfolder::WritableFolder();
        QCOMPARE(lastfolder::Folder(FileKind::Hex), writable);
        lastfolder::Remember(FileKind::Hex, hex.filePath(QStringLiteral("image.hex")));
        lastfolder::Remember(FileKind::Text, text.filePath(QStringLiteral("received.txt")));
        QCOMPARE(lastfolder::Folder(FileKind::Hex), QDir(hex.path()).absolutePath());
        QCOMPARE(lastfolder::Folder(FileKind::Text), QDir(text.path()).absolutePath());
        QCOMPARE(lastfolder::Folder(FileKind::Export), writable);
        lastfolder::Remember(FileKind::Hex, QString()); // a cancelled dialog
        QCOMPARE(lastfolder::Folder(FileKind::Hex), QDir(hex.path()).absolutePath());
        QVERIFY(text.remove()); // a folder that has gone is not offered
        QCOMPARE(lastfolder::Folder(FileKind::Text), writable);
        settings::ClearRemembered(); // "恢复默认设置"
        QCOMPARE(lastfolder::Folder(FileKind::Hex), writable);
    }

    // A settings file of an older version kept the folder per page; the page's kind takes it
    // over once, and a folder the kind already has is kept.
    void olderPerPageFolderTakenOver()
    {
        WindowFixture f(false);
        QTemporaryDir older, newer;
        settings::open().setValue(QStringLiteral("UART/last_folder"), older.path());
        settings::open().setValue(QStringLiteral("I2C/last_folder"), newer.path());
        f.window->page<UART>();
        QCOMPARE(lastfolder::Folder(FileKind::Text), older.path());
        f.window->page<I2C>();
        QCOMPARE(lastfolder::Folder(FileKind::Text), older.path());

        // Saving the received text starts there, and the folder chosen is the next start.
        UART &uart = *f.window->page<UART>();
        f.prompts.file_names.enqueue(QDir(newer.path()).filePath(QStringLiteral("received.txt")));
        QTest::mouseClick(uart.save_rcv_button, Qt::LeftButton);
        QCOMPARE(lastfolder::Folder(FileKind::Text), QDir(newer.path()).absolutePath());
    }
};

QTEST_MAIN(TestLastFolder)
#include "tst_lastfolder.moc"
