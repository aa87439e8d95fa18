// The receive view: where lines start (wrapped at the column count and at line ends), the line
// index kept up on appends and resizes, clearing, following the newest line, and selecting and
// copying.

#include "buses/receivearea.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QtTest>

// Registers QVector<int> as a metatype so it can serve as a QTest column type and be read back
// with QFETCH.
Q_DECLARE_METATYPE(QVector<int>)

class TestReceiveArea : public QObject
{
    Q_OBJECT
private slots:
    void lineStarts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("starts");
        // Even empty text has one line, starting at 0; each entry is the index of a line's first
        // character.
        QTest::newRow("empty") << "" << QVector<int>{0};
        QTest::newRow("one full line") << "abcd" << QVector<int>{0};
        // With 4 columns, ten characters wrap into rows of 4, 4 and 2, starting at 0, 4 and 8.
        QTest::newRow("wrapped") << "abcdefghij" << QVector<int>{0, 4, 8};
        // A row filled to exactly 4 columns does not add a wrap before its line end: the next line
        // starts once, at 5, just past the \n.
        QTest::newRow("full line then a line end") << "abcd\nef" << QVector<int>{0, 5};
        QTest::newRow("full line then \\r\\n") << "abcd\r\nef" << QVector<int>{0, 6};
        QTest::newRow("\\r\\n is one line end") << "ab\r\ncd" << QVector<int>{0, 4};
        QTest::newRow("lone \\r and lone \\n") << "ab\rcd\nef" << QVector<int>{0, 3, 6};
        // A \n followed by a \r is not merged, so each opens a line of its own, at 2 and at 3.
        QTest::newRow("\\n\\r is two line ends") << "a\n\rb" << QVector<int>{0, 2, 3};
        QTest::newRow("empty line between") << "ab\n\ncd" << QVector<int>{0, 3, 4};
        // A final line end opens an empty last line whose start, 4, equals the text length.
        QTest::newRow("ends in a line end") << "ab\r\n" << QVector<int>{0, 4};
        QTest::newRow("line ends only") << "\r\n\r\n" << QVector<int>{0, 2, 4};
    }
    void lineStarts()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, starts);
        // The free function is the reference that the widget's kept index is compared with in the
        // tests below.
        QCOMPARE(receivearea::LineStarts(text, 4), starts);
    }

    void appendsAndResizesKeepTheLineIndex()
    {
        ReceiveArea area;
        area.resize(300, 200);
        area.show();
        // The area must be shown and laid out before columns() reflects its width.
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const int columns = area.columns();
        QVERIFY(columns > 4);
        const QString line(columns, QLatin1Char('x'));
        // The pieces split a \r\n across two appends ("c\r" then "\nd", "h\r" then "\r\n"), end
        // one row a character short and fill two rows exactly, so after every append the kept
        // index must match a full recount of the whole text.
        const QStringList pieces{"ab",   line, "c\r", "\nd",  "\r",        "e", line.left(columns - 1),
                                 "fg\n", "\n", "h\r", "\r\n", line + line, "\r"};
        QString all;
        for (const QString &piece : pieces) {
            area.appendText(piece);
            all += piece;
            QCOMPARE(area.lineStarts(), receivearea::LineStarts(all, columns));
        }
        QCOMPARE(area.toPlainText(), all);
        QCOMPARE(area.textLength(), all.size());

        // Narrowing the area lowers the column count, so the whole index must be rewrapped; the
        // append that follows must then wrap at the new count.
        area.resize(150, 200);
        QVERIFY(area.columns() < columns);
        QCOMPARE(area.lineStarts(), receivearea::LineStarts(all, area.columns()));
        area.appendText("\nij");
        QCOMPARE(area.lineStarts(), receivearea::LineStarts(all + "\nij", area.columns()));
    }

    void clearEmptiesAndAppendsStartAnew()
    {
        ReceiveArea area;
        area.appendText("ab\r\ncd");
        // The selection is made first so the check below shows that clear() drops it too.
        area.selectAll();
        area.clear();
        QCOMPARE(area.toPlainText(), QString());
        QCOMPARE(area.textLength(), 0);
        QCOMPARE(area.lineStarts(), QVector<int>{0});
        QCOMPARE(area.selectedText(), QString());
        // After clear the index starts over from the new text: "\nx" gives lines at 0 and 1.
        area.appendText("\nx");
        QCOMPARE(area.toPlainText(), QStringLiteral("\nx"));
        QCOMPARE(area.lineStarts(), (QVector<int>{0, 1}));
    }

    void followsTheNewestLine()
    {
        ReceiveArea area;
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        for (int i = 0; i < 100; ++i)
            area.appendText(QStringLiteral("line %1\r\n").arg(i));
        QScrollBar *bar = area.verticalScrollBar();
        // QTRY_VERIFY waits, since the range may only be set once queued events have run.
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The scroll bar counts lines: 100 lines ending in \r\n give 101 starts, the last one
        // empty, and maximum plus page step equals that count.
        QCOMPARE(bar->maximum() + bar->pageStep(), area.lineStarts().size());
    }

    void selectAllAndDragCopy()
    {
        ReceiveArea area;
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.appendText("abc\r\ndefg");
        QTRY_COMPARE(area.verticalScrollBar()->value(), 0);

        QTest::keyClick(&area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc\r\ndefg"));

        // Points in the left half of a character's cell: line 0 column 1 to line 1 column 2,
        // then past the end of the first line, which stops at its line end.
        const QFontMetrics metrics = area.fontMetrics();
        // Gives a point in the cell at line and column, taking the advance of '0' as each cell's
        // width and the line spacing as its height; e.g. advance 8 and spacing 16 give cell(1, 2)
        // = (20, 24).
        const auto cell = [&](int line, int column) {
            return QPoint(column * metrics.horizontalAdvance('0') + metrics.horizontalAdvance('0') / 2,
                          line * metrics.lineSpacing() + metrics.lineSpacing() / 2);
        };
        // Sends a move with the left button held to the viewport, as a drag would, extending the
        // selection begun by the press.
        const auto drag = [&](const QPoint &to) {
            QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area.viewport(), &move);
        };
        QTest::mousePress(area.viewport(), Qt::LeftButton, {}, cell(0, 1));
        drag(cell(1, 2));
        // From 'b' to the cell of 'f': the end cell itself is left out, so the selection holds
        // "bc", the \r\n and "de".
        QCOMPARE(area.selectedText(), QStringLiteral("bc\r\nde"));
        // A point past the end of "abc" ends the selection at that line's end, so the \r\n drops
        // out.
        drag(cell(0, 20));
        QCOMPARE(area.selectedText(), QStringLiteral("bc"));
        QTest::mouseRelease(area.viewport(), Qt::LeftButton, {}, cell(0, 20));
        // The copy takes the dragged selection, not the earlier select-all.
        QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
    }
};

QTEST_MAIN(TestReceiveArea)
#include "tst_receivearea.moc"
