// The manual and the release note: their markup, their quotes of the program's texts, and the
// help menu opening the files the build made.

#include "app/tavrik.h"
#include "promptrecorder.h"
#include "session/runfolder.h"
#include "sim/simbackend.h"
#include "tools/markup.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, so a missing document fails the non-empty check
// below.
QString Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestManual : public QObject
{
    Q_OBJECT
private slots:
    void html_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("html");
        // The first level-1 heading gets no page break and every later one does; the numbering
        // restarts below each chapter.
        QTest::newRow("chapters numbered, a new page from the second on")
            << "# 概述\n## 主窗口\n### 菜单\n## 目录\n# 安装\n## 软件包"
            << "<h1>1&nbsp;&nbsp;概述</h1><h2>1.1&nbsp;&nbsp;主窗口</h2><h3>1.1.1&nbsp;&nbsp;菜单</h3>"
               "<h2>1.2&nbsp;&nbsp;目录</h2><h1 style=\"page-break-before: always\">2&nbsp;&nbsp;安装</h1>"
               "<h2>2.1&nbsp;&nbsp;软件包</h2>";
        QTest::newRow("paragraph lines joined, text escaped, code and bold")
            << "按 `a<b` 与\n**「打开」**。\n\n第二段"
            << "<p>按 <code>a&lt;b</code> 与 <b>「打开」</b>。</p><p>第二段</p>";
        // An indented line continues the item above it, joined with a space.
        QTest::newRow("list with a continued item")
            << "- 一\n  接上\n- 二\n\n后文" << "<ul><li>一 接上</li><li>二</li></ul><p>后文</p>";
        // The '|' inside the last cell opens a third cell, so the data row gets three cells under
        // two headers.
        QTest::newRow("table: header cells, rule row left out")
            << "| 提示 | 原因 |\n|---|:-:|\n| 「未找到设备!」 | a|b |"
            << "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\"><tr><th>提示</th><th>原因</th></tr>"
               "<tr><td>「未找到设备!」</td><td>a</td><td>b</td></tr></table>";
        QTest::newRow("code block kept as it stands")
            << "```\n# not a heading\n- nor a list <x>\n```"
            << "<pre># not a heading\n- nor a list &lt;x&gt;</pre>";
        QTest::newRow("picture with its caption")
            << "![主窗口](page-osc.png)" << "<p align=\"center\"><img src=\"page-osc.png\"/><br/><i>主窗口</i></p>";
    }
    void html()
    {
        QFETCH(QString, source);
        QFETCH(QString, html);
        // false leaves out the contents; the body is always wrapped in html and body tags.
        QCOMPARE(markup::Html(markup::Parse(source), false), "<html><body>" + html + "</body></html>");
    }

    void contentsListChaptersAndSections()
    {
        // true adds the contents, which list chapters and sections but not the third level, and
        // puts a page break before the first chapter as well, since it follows the contents.
        const QString html = markup::Html(markup::Parse("# 甲\n## 乙\n### 丙\n# 丁"), true);
        QVERIFY(html.contains("<td>1</td><td>甲</td>"));
        QVERIFY(html.contains("<td>&nbsp;&nbsp;&nbsp;&nbsp;1.1</td><td>乙</td>"));
        QVERIFY(!html.contains("<td>丙</td>"));
        QVERIFY(html.contains("<h1 style=\"page-break-before: always\">1&nbsp;&nbsp;甲</h1>")); // after the contents
        QVERIFY(html.contains("<h1 style=\"page-break-before: always\">2&nbsp;&nbsp;丁</h1>"));
    }

    void plainText()
    {
        const QString source = "# Tavrik V1.2.0\n\n## 新功能\n\n- 在 `Linux` 上运行\n- **多个**适配器\n\n"
                               "![主窗口](page-osc.png)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n";
        // Headings are underlined by display width: "Tavrik V1.2.0" gives 13 '=', while the three
        // wide characters of "新功能" give 6 '-'; the picture is dropped, cells are joined by "  |
        // ", list items are indented by two and code by four.
        QCOMPARE(markup::PlainText(markup::Parse(source)),
                 QString("Tavrik V1.2.0\n=============\n\n新功能\n------\n\n  - 在 Linux 上运行\n  - 多个适配器\n\n"
                         "  a  |  b\n  1  |  2\n\n    code\n"));
    }

    // Every text the manual and the release note quote in 「」 is one the program shows; "…"
    // stands for what the program fills in.
    void quotesAreTheProgramsTexts()
    {
        QString program;
        for (const char *folder : {"app", "buses", "engines", "instruments", "link", "pages", "programmers", "session",
                                   "support", "cli"}) {
            QDirIterator it(QStringLiteral(TAVRIK_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                program += Read(it.next());
        }
        // The size check fails the test when the source folders were not found, rather than
        // letting every quote fail on its own.
        QVERIFY(program.size() > 100000);
        QStringList sources = QDir(QStringLiteral(TAVRIK_SOURCE_DIR "/docs/manual")).entryList({"*.md"});
        for (QString &name : sources)
            name = QStringLiteral("manual/") + name;
        sources << QStringLiteral("ReleaseNote.md");
        static const QRegularExpression quoted(QStringLiteral("「([^」]+)」"));
        int checked = 0;
        for (const QString &name : sources) {
            const QString text = Read(QStringLiteral(TAVRIK_SOURCE_DIR "/docs/") + name);
            QVERIFY2(!text.isEmpty(), qPrintable(name));
            for (auto m = quoted.globalMatch(text); m.hasNext(); ++checked) {
                const QString quote = m.next().captured(1);
                // The quote is split at the ellipsis and each piece must occur somewhere in the
                // sources; empty pieces are skipped, so a quote that starts or ends with "…" still
                // checks only real text.
                for (const QString &piece : quote.split(QChar(0x2026), Qt::SkipEmptyParts))
                    QVERIFY2(program.contains(piece), qPrintable(name + ": 「" + quote + "」"));
            }
        }
        // More than 200 quotes must have been checked, so a pattern that matched nothing cannot
        // pass.
        QVERIFY(checked > 200);
    }

    // "用户手册" and "更新日志" open what the build wrote into the run folder.
    void helpMenuOpensTheGeneratedFiles()
    {
        runfolder::Set(QStringLiteral(TAVRIK_RUN_DIR));
        PromptRecorder prompts;
        SimBackend sim(SimAdapter::Model::Tavrik, SimBackend::Pace::Immediate);
        // The current folder is moved away, so the files can be found only through the run folder
        // set above.
        QDir::setCurrent(QDir::tempPath());
        Tavrik window(&sim);
        window.manual_action->trigger();
        window.note_action->trigger();
        // The recorder keeps each prompt instead of opening it, so the test sees which document
        // each action asked for.
        QCOMPARE(prompts.shown.size(), 2);
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("document"));
        QCOMPARE(prompts.shown[0].text, QStringLiteral(TAVRIK_RUN_DIR "/Tavrik_UserManual.pdf"));
        QCOMPARE(prompts.shown[1].kind, QStringLiteral("document"));
        QCOMPARE(prompts.shown[1].text, QStringLiteral(TAVRIK_RUN_DIR "/ReleaseNote.txt"));

        QFile pdf(prompts.shown[0].text);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        // "/Type /Page" also matches "/Type /Pages", so taking away the page-tree nodes leaves the
        // number of real pages.
        QVERIFY(bytes.count("/Type /Page") - bytes.count("/Type /Pages") > 20);
        QString manual;
        for (const QString &name : QDir(QStringLiteral(TAVRIK_SOURCE_DIR "/docs/manual")).entryList({"*.md"}))
            manual += Read(QStringLiteral(TAVRIK_SOURCE_DIR "/docs/manual/") + name);
        const QStringList pictures = markup::Pictures(markup::Parse(manual));
        QVERIFY(pictures.size() > 15);
        // Each distinct picture must be embedded once; the set removes pictures the manual shows
        // more than once.
        QCOMPARE(bytes.count("/Subtype /Image"), QSet<QString>(pictures.begin(), pictures.end()).size());
        QVERIFY(Read(prompts.shown[1].text).startsWith(QStringLiteral("Tavrik V" TAVRIK_VERSION "\n")));
        // The run folder is reset so later tests do not inherit it.
        runfolder::Set(QString());
    }
};

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
