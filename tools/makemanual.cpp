// Builds the user manual (PDF) and the release note (plain text) from their sources in docs/.
//   makemanual pdf OUTPUT PICTURES VERSION SOURCE...   pictures named by the sources come from PICTURES
//   makemanual text OUTPUT SOURCE...
// A picture the sources name but PICTURES lacks stops the build, so the manual never shows a page
// the program no longer has.

#include "tools/markup.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

// Widest a picture is drawn, in the document's pixels (A4 less the margins is about 640).
constexpr int PictureWidth = 600;

// Returns 1 so that callers can write `return Fail(...)` and pass it on as the exit status.
int Fail(const QString &text)
{
    std::fprintf(stderr, "makemanual: %s\n", qPrintable(text));
    return 1;
}

// Reads the files in the order given and appends each one followed by a newline, so the last line
// of one file never joins the first line of the next. It stops at the first file it cannot open.
bool ReadSources(const QStringList &files, QString *text, QString *error)
{
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(name);
            return false;
        }
        *text += QString::fromUtf8(file.readAll()) + '\n';
    }
    return true;
}

// The three empty paragraphs push the title down the page. The last paragraph's page break starts
// the contents on a new page. The version is escaped because it is placed inside HTML.
QString Cover(const QString &version)
{
    return QStringLiteral("<html><body><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p>"
                          "<h1 align=\"center\" style=\"font-size: 28pt\">Tavrik 用户手册</h1>"
                          "<p align=\"center\" style=\"font-size: 14pt\">Tavrik 控制程序 V%1 (Linux)</p>"
                          "<p align=\"center\">USB 多功能适配器: ADC 波形显示、逻辑笔、DAC 信号发生器、PWM、功耗监视、"
                          "UART、I2C、SPI、CAN、EEPROM 与 SPI Flash 编程、Bootloader 烧录</p>"
                          "<p style=\"page-break-after: always\">&nbsp;</p></body></html>")
        .arg(version.toHtmlEscaped());
}

int WritePdf(const QString &output, const QString &pictures, const QString &version, const QString &source)
{
    const QVector<markup::Block> blocks = markup::Parse(source);
    QTextDocument document;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("h1 { font-size: 18pt; } h2 { font-size: 14pt; } "
                                                 "h3 { font-size: 11pt; } th { background-color: #e8e8e8; } "
                                                 "pre, code { font-family: monospace; } i { color: #555555; }"));
    // Every named picture is loaded before the output file is opened, so a missing picture stops
    // the build without touching the output. QImage is null when the file is absent or cannot be
    // read.
    for (const QString &name : markup::Pictures(blocks)) {
        QImage picture(pictures + '/' + name);
        if (picture.isNull())
            return Fail(QStringLiteral("picture %1 is missing from %2").arg(name, pictures));
        // Scaling keeps the aspect ratio: a 1200×800 picture becomes 600×400. Narrower pictures
        // keep their size.
        if (picture.width() > PictureWidth)
            picture = picture.scaledToWidth(PictureWidth, Qt::SmoothTransformation);
        // Registered under the bare file name, because Html writes that same name as the img src.
        document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    }
    QString html = markup::Html(blocks, true);
    // Html always begins with "<html><body>". Replacing that with the cover, minus its closing
    // tags, puts the cover in front of the contents and chapters in one document.
    html.replace(QStringLiteral("<html><body>"), Cover(version).remove(QStringLiteral("</body></html>")));
    document.setHtml(html);

    // QSaveFile writes to a temporary file and replaces the output only on commit, so a failed run
    // leaves an earlier manual as it was.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write %1").arg(output));
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Tavrik 用户手册 V%1").arg(version));
        writer.setCreator(QStringLiteral("Tavrik"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        // At 300 dpi on A4 with 18 mm margins.
        writer.setResolution(300);
        document.print(&writer);
    }
    if (!file.commit())
        return Fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

// Parses the sources and writes their plain-text rendering as UTF-8, through the same
// commit-or-keep-the-old-file path as the PDF.
int WriteText(const QString &output, const QString &source)
{
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write %1").arg(output));
    file.write(markup::PlainText(markup::Parse(source)).toUtf8());
    if (!file.commit())
        return Fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

// Qt's remark that no runtime folder is set says nothing about the manual.
void Messages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Only messages that mention XDG_RUNTIME_DIR are dropped; every other message is printed in
    // Qt's usual format.
    if (!text.contains(QLatin1String("XDG_RUNTIME_DIR")))
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(Messages);
    // Defaults to the offscreen platform so the tool runs without a display; a platform set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QTextDocument layout, fonts and QPdfWriter need a QGuiApplication, even for the text mode.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Each mode needs at least one source: "pdf OUTPUT PICTURES VERSION a.md" is 5 arguments and
    // "text OUTPUT a.md" is 3. Fewer arguments fall through to the usage message.
    const bool pdf = args.value(0) == QLatin1String("pdf") && args.size() >= 5;
    const bool text = args.value(0) == QLatin1String("text") && args.size() >= 3;
    if (!pdf && !text)
        return Fail(QStringLiteral("usage: makemanual pdf OUTPUT PICTURES VERSION SOURCE... | "
                                   "makemanual text OUTPUT SOURCE..."));
    QString source, error;
    // Sources begin after the fixed arguments: at index 4 for pdf and at index 2 for text.
    if (!ReadSources(args.mid(pdf ? 4 : 2), &source, &error))
        return Fail(error);
    return pdf ? WritePdf(args[1], args[2], args[3], source) : WriteText(args[1], source);
}
