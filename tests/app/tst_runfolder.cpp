// The run folder found from the executable's location, whatever the working directory, and
// Qt's own texts in Chinese.

#include "app/qttranslation.h"
#include "app/tavrik.h"
#include "fakedevice.h"
#include "promptrecorder.h"
#include "session/runfolder.h"
#include "simsession.h"

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Three checks share one application: where runfolder::Locate points for three folder layouts, a
// window started from an unrelated working directory, and the Chinese Qt translation of standard
// buttons.
class TestRunFolder : public QObject
{
    Q_OBJECT
private slots:
    // Each row names folders made under a fresh temporary prefix, the executable's folder among
    // them, and the folder Locate must return. In the first row a folder beside the executable
    // holding Images is expected even though share/tavrik/Images also exists. In the third, with
    // no Images anywhere, the executable's own folder is expected.
    void locate_data()
    {
        QTest::addColumn<QStringList>("folders"); // made under a temporary prefix
        QTest::addColumn<QString>("exe_dir");
        QTest::addColumn<QString>("found");
        QTest::newRow("build: beside the executable") << QStringList{"run/Images", "share/tavrik/Images"} << "run"
                                                      << "run";
        QTest::newRow("installed: the data folder of the prefix") << QStringList{"bin", "share/tavrik/Images"} << "bin"
                                                                  << "share/tavrik";
        QTest::newRow("neither: the executable's folder") << QStringList{"bin"} << "bin"
                                                          << "bin";
    }
    void locate()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, exe_dir);
        QFETCH(QString, found);
        QTemporaryDir prefix;
        for (const QString &folder : folders)
            QVERIFY(QDir(prefix.path()).mkpath(folder));
        const QString canonical = QDir(prefix.path()).canonicalPath();
        // Both sides go through canonicalPath, so a temporary location reached through a symbolic
        // link, or a returned path spelled differently, still compares equal to the folder that
        // was made.
        QCOMPARE(QDir(runfolder::Locate(prefix.filePath(exe_dir))).canonicalPath(), canonical + '/' + found);
    }

    // Started from another folder, the window takes its icons, firmware files and logging
    // folder from the run folder and leaves the working directory alone.
    void windowStartedElsewhere()
    {
        SimSession run(SimAdapter::Model::Tavrik, SimSession::BuildFiles, QStringLiteral("1.0.3.1"));
        QDir(run.dir.path()).mkpath(QStringLiteral("Images"));
        // One real icon is copied in, so a loaded pixmap can only have come from the run folder's
        // Images.
        QFile::copy(QStringLiteral(TAVRIK_RUN_DIR "/Images/open.png"),
                    run.dir.filePath(QStringLiteral("Images/open.png")));
        QTemporaryDir elsewhere;
        // From here on every file the window writes by a relative path would land in this empty
        // folder, which the later isEmpty checks watch.
        QDir::setCurrent(elsewhere.path());
        Tavrik window(&run.bus);

        QVERIFY(!window.open_action->icon().pixmap(16).isNull());
        QVERIFY(QDir(run.dir.path()).exists(QStringLiteral("logging")));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        window.OpenDevice();
        QTRY_VERIFY(run.shown("当前版本与Hex文件版本不一样，是否更新?")); // the run folder's HexFile
        window.action_close();
        window.OpenMenual();
        QCOMPARE(run.prompts.texts().last(), QStringLiteral("Tavrik用户手册不存在!"));
        // An empty file is enough, because only its presence and the attempt to open it are
        // checked.
        QFile(run.dir.filePath(QStringLiteral("Tavrik_UserManual.pdf"))).open(QIODevice::WriteOnly);
        window.OpenMenual();
        QCOMPARE(run.prompts.shown.last().kind, QStringLiteral("document"));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void standardButtonsSpeakChinese()
    {
        // The translator is removed before it goes out of scope, so later tests in this run see
        // untranslated texts.
        QTranslator translator;
        QVERIFY(LoadQtTranslation(translator));
        QCoreApplication::installTranslator(&translator);
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否关闭Tavrik?"),
                        QMessageBox::Yes | QMessageBox::No);
        // startsWith leaves room for an accelerator suffix that the translation may add after the
        // word.
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
        QCoreApplication::removeTranslator(&translator);
    }
};

// QTEST_MAIN builds the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestRunFolder)
#include "tst_runfolder.moc"
