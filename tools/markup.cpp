/*
 * Reads the line-based markup of the docs into a flat list of blocks and renders that list as HTML
 * or as plain text. Parse walks the lines once. It gathers paragraph lines until a blank line or
 * another kind of block ends them, and it merges consecutive list items, and consecutive table
 * rows, into one block each. Html numbers its headings by indexing the result of Numbers with a
 * running count, so both must visit the headings in the same order. Pictures gives the image files
 * so a caller can supply them before rendering.
 */
#include "tools/markup.h"

#include <QRegularExpression>

namespace markup {

namespace {

// Matched against the trimmed line, so the whole line must be the picture. The caption may be
// empty, and the file name cannot contain ')'.
const QRegularExpression pictureLine(QStringLiteral("^!\\[(.*)\\]\\(([^)]+)\\)$"));
// One to three '#' and then a space: "#### x" does not match and ends up as paragraph text.
const QRegularExpression headingLine(QStringLiteral("^(#{1,3}) (.+)$"));

// Strips the leading '|' and a trailing '|' if there is one, then trims each cell. "| a | b |" and
// "| a | b" both give ["a", "b"].
QStringList Cells(const QString &line)
{
    QString inner = line.trimmed();
    inner = inner.mid(1, inner.size() - (inner.endsWith('|') ? 2 : 1));
    QStringList cells;
    for (const QString &cell : inner.split('|'))
        cells << cell.trimmed();
    return cells;
}

// True for a separator row such as "|---|:--:|". An empty cell fails the pattern.
bool IsRule(const QStringList &cells)
{
    static const QRegularExpression dashes(QStringLiteral("^:?-+:?$"));
    for (const QString &cell : cells) {
        if (!dashes.match(cell).hasMatch())
            return false;
    }
    return true;
}

// `code` and **bold** in text already escaped for HTML.
QString Inline(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    QString html = text.toHtmlEscaped();
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    return html;
}

// Columns the text takes in a terminal: CJK characters take two.
int Columns(const QString &text)
{
    int columns = 0;
    for (const QChar c : text)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

// Removes every "**" and every backtick, whether or not they are paired.
QString Plain(const QString &text)
{
    QString plain = text;
    plain.remove(QStringLiteral("**"));
    plain.remove('`');
    return plain;
}

// The chapter numbers of the headings, "1", "1.2", "1.2.3".
QStringList Numbers(const QVector<Block> &blocks)
{
    QStringList numbers;
    int counts[3] = {0, 0, 0};
    for (const Block &b : blocks) {
        if (b.kind != Block::Heading)
            continue;
        ++counts[b.level - 1];
        for (int deeper = b.level; deeper < 3; ++deeper)
            counts[deeper] = 0;
        QStringList parts;
        for (int i = 0; i < b.level; ++i)
            parts << QString::number(counts[i]);
        numbers << parts.join('.');
    }
    return numbers;
}

} // namespace

QVector<Block> Parse(const QString &source)
{
    QVector<Block> blocks;
    QStringList paragraph;
    // Flushes the collected lines, joined by spaces, as a block of the default kind, Paragraph.
    auto endParagraph = [&] {
        if (!paragraph.isEmpty()) {
            Block b;
            b.text = paragraph.join(' ');
            blocks << b;
            paragraph.clear();
        }
    };
    const QStringList lines = source.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // The trimmed line is used for matching. The raw line is kept so that a leading indent can
        // still be seen.
        const QString raw = lines[i];
        // Lines are taken verbatim, untrimmed, up to a line whose trimmed form starts with ```.
        // The loop's ++i then steps past that closing fence. An unclosed fence takes every line to
        // the end of the source, and any text after the opening ``` is ignored.
        if (line.startsWith(QLatin1String("```"))) {
            endParagraph();
            Block b;
            b.kind = Block::Code;
            QStringList code;
            for (++i; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1String("```")); ++i)
                code << lines[i];
            b.text = code.join('\n');
            blocks << b;
            continue;
        }
        // A blank line ends only a paragraph. List items or table rows on both sides of it still
        // join the same block, because nothing is appended between them.
        if (line.isEmpty()) {
            endParagraph();
            continue;
        }
        if (const auto m = headingLine.match(line); m.hasMatch()) {
            endParagraph();
            Block b;
            b.kind = Block::Heading;
            b.level = int(m.captured(1).size());
            b.text = m.captured(2).trimmed();
            blocks << b;
        } else if (const auto p = pictureLine.match(line); p.hasMatch()) {
            endParagraph();
            Block b;
            b.kind = Block::Picture;
            b.text = p.captured(1);
            b.file = p.captured(2);
            blocks << b;
        } else if (line.startsWith(QLatin1String("- "))) {
            endParagraph();
            if (blocks.isEmpty() || blocks.last().kind != Block::List) {
                Block b;
                b.kind = Block::List;
                blocks << b;
            }
            blocks.last().items << line.mid(2).trimmed();
        } else if (line.startsWith('|')) {
            endParagraph();
            if (blocks.isEmpty() || blocks.last().kind != Block::Table) {
                Block b;
                b.kind = Block::Table;
                blocks << b;
            }
            const QStringList cells = Cells(line);
            // Separator rows are dropped, which leaves the first row kept as the header.
            if (!IsRule(cells))
                blocks.last().rows << cells;
        } else if (raw.startsWith(QLatin1String("  ")) && !blocks.isEmpty() && paragraph.isEmpty() &&
                   blocks.last().kind == Block::List) {
            blocks.last().items.last() += ' ' + line; // a list item continued on the next line
        } else {
            // Anything else joins the open paragraph, including indented lines that do not follow
            // a list.
            paragraph << line;
        }
    }
    endParagraph();
    return blocks;
}

QString Html(const QVector<Block> &blocks, bool contents)
{
    const QStringList numbers = Numbers(blocks);
    QString html = QStringLiteral("<html><body>");
    if (contents) {
        html += QStringLiteral("<h1>目录</h1><table cellpadding=\"2\">");
        int n = 0;
        for (const Block &b : blocks) {
            if (b.kind != Block::Heading)
                continue;
            // The index advances before level-3 headings are skipped, so it stays aligned with
            // Numbers.
            const QString &number = numbers[n++];
            if (b.level > 2)
                continue;
            // The contents lists only levels 1 and 2; level-2 entries are indented by four spaces.
            html += QStringLiteral("<tr><td>%1%2</td><td>%3</td></tr>")
                        .arg(b.level == 1 ? QString() : QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"), number,
                             Inline(b.text));
        }
        html += QStringLiteral("</table>");
    }
    int heading = 0;
    // When there is a contents list, every level-1 heading, the first included, starts a new page
    // after it. Without one, the first chapter stays on the first page.
    bool first_chapter = !contents;
    for (const Block &b : blocks) {
        switch (b.kind) {
        case Block::Heading: {
            const QString number = numbers[heading++];
            const bool new_page = b.level == 1 && !first_chapter;
            first_chapter = false;
            html += QStringLiteral("<h%1%2>%3&nbsp;&nbsp;%4</h%1>")
                        .arg(b.level)
                        .arg(new_page ? QStringLiteral(" style=\"page-break-before: always\"") : QString())
                        .arg(number, Inline(b.text));
            break;
        }
        case Block::Paragraph:
            html += QStringLiteral("<p>%1</p>").arg(Inline(b.text));
            break;
        case Block::List:
            html += QStringLiteral("<ul>");
            for (const QString &item : b.items)
                html += QStringLiteral("<li>%1</li>").arg(Inline(item));
            html += QStringLiteral("</ul>");
            break;
        case Block::Table:
            html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
            for (int r = 0; r < b.rows.size(); ++r) {
                html += QStringLiteral("<tr>");
                // The first row of a table is written with th cells, the rest with td cells.
                const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
                for (const QString &text : b.rows[r])
                    html += QStringLiteral("<%1>%2</%1>").arg(cell, Inline(text));
                html += QStringLiteral("</tr>");
            }
            html += QStringLiteral("</table>");
            break;
        case Block::Code:
            // Code is only escaped and never passed through Inline, so backticks and "**" inside
            // it stay literal.
            html += QStringLiteral("<pre>%1</pre>").arg(b.text.toHtmlEscaped());
            break;
        case Block::Picture:
            // The caption sits under the picture in italics. The src is the file name that the
            // caller registered as a resource.
            html += QStringLiteral("<p align=\"center\"><img src=\"%1\"/><br/><i>%2</i></p>")
                        .arg(b.file.toHtmlEscaped(), Inline(b.text));
            break;
        }
    }
    return html + QStringLiteral("</body></html>");
}

QString PlainText(const QVector<Block> &blocks)
{
    QStringList out;
    for (const Block &b : blocks) {
        switch (b.kind) {
        case Block::Heading: {
            const QString text = Plain(b.text);
            // Level 1 is underlined with '=' and levels 2 and 3 with '-', to the width Columns
            // gives. "串口" gets four marks.
            out << text << QString(Columns(text), b.level == 1 ? '=' : '-');
            break;
        }
        case Block::Paragraph:
            out << Plain(b.text);
            break;
        case Block::List:
            for (const QString &item : b.items)
                out << QStringLiteral("  - ") + Plain(item);
            break;
        case Block::Table:
            for (const QStringList &row : b.rows) {
                QStringList cells;
                for (const QString &cell : row)
                    cells << Plain(cell);
                // Each table row becomes one line, indented two spaces, with its cells joined by "
                // |  ".
                out << QStringLiteral("  ") + cells.join(QStringLiteral("  |  "));
            }
            break;
        case Block::Code:
            for (const QString &line : b.text.split('\n'))
                out << QStringLiteral("    ") + line;
            break;
        case Block::Picture:
            // continue also skips the blank line that follows every other block, so a picture
            // leaves no gap behind.
            continue;
        }
        out << QString();
    }
    // Trailing blank lines are dropped so the text ends in exactly one newline. Empty input gives
    // just "\n".
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join('\n') + '\n';
}

QStringList Pictures(const QVector<Block> &blocks)
{
    QStringList files;
    for (const Block &b : blocks) {
        if (b.kind == Block::Picture)
            files << b.file;
    }
    return files;
}

} // namespace markup
