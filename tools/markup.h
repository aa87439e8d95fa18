#pragma once
// The small markup of the manual and the release note (docs/): "# ", "## ", "### " headings,
// paragraphs separated by blank lines, "- " list items, "| a | b |" table rows (the first row is
// the header), "```" code blocks, and "![caption](picture.png)" pictures on a line of their own.
// Inside text, `code` and **bold**. One reading, two renderings: HTML for the PDF manual and
// plain text for the release note.

#include <QString>
#include <QStringList>
#include <QVector>

namespace markup {

struct Block {
    enum Kind { Heading, Paragraph, List, Table, Code, Picture };
    Kind kind = Paragraph;
    int level = 0;      // headings: 1 to 3
    QString text;       // heading, paragraph and code text; a picture's caption
    QString file;       // a picture's file name
    QStringList items;  // list items
    QVector<QStringList> rows; // table rows, the header first
};

QVector<Block> Parse(const QString &source);

// Headings numbered by chapter ("2.3 串口"); with `contents`, a list of the chapters first.
// Pictures refer to their file names, which the caller supplies as resources.
QString Html(const QVector<Block> &blocks, bool contents);

// Plain text: headings underlined, list items and table rows as indented lines, pictures left out.
QString PlainText(const QVector<Block> &blocks);

// The picture files the blocks name, in order.
QStringList Pictures(const QVector<Block> &blocks);

} // namespace markup
