/*
 * Builds the .xls stream by hand as BIFF8 records and wraps it in an OLE2 file with libgsf, or
 * hands the sheets to libxlsxwriter for .xlsx. Biff8Workbook collects the header texts into one
 * shared string table and writes the globals with a placeholder offset for each sheet. It then
 * patches each placeholder with the byte position of that sheet's BOF as the sheet is appended.
 * Header texts fill row 0 and numbers start at row 1. WriteSpreadsheet writes either format to a
 * temporary name in the target folder, renames it over the target, and deletes the temporary on
 * any failure.
 */
#include "support/spreadsheet.h"

// glib's headers use the word that Qt defines as a macro for its signal sections.
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#pragma pop_macro("signals")

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// BIFF8 record types.
enum : quint16 {
    RecBof = 0x0809,
    RecEof = 0x000A,
    RecCodepage = 0x0042,
    RecWindow1 = 0x003D,
    RecFont = 0x0031,
    RecXf = 0x00E0,
    RecStyle = 0x0293,
    RecBoundsheet = 0x0085,
    RecSst = 0x00FC,
    RecDimensions = 0x0200,
    RecWindow2 = 0x023E,
    RecLabelSst = 0x00FD,
    RecNumber = 0x0203,
};
constexpr int CellXf = 15; // the first cell format after the 15 style formats

// Appends little-endian values to bytes; begin and end bracket each record, because a record's
// length is known only after its body is written.
class Biff
{
public:
    QByteArray bytes;

    void u8(int v) { bytes.append(char(v & 0xFF)); }
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    }
    void f64(double v)
    {
        char raw[8];
        std::memcpy(raw, &v, 8); // IEEE 754, little-endian on the machines this runs on
        bytes.append(raw, 8);
    }
    // A string of UTF-16 characters with its flags byte; the count is written by the caller.
    void utf16(const QString &text)
    {
        // Flag 0x01 marks uncompressed 16-bit characters; each code unit then goes out low byte
        // first.
        u8(0x01);
        for (QChar c : text)
            u16(c.unicode());
    }

    // Starts a record; end() fills in its length.
    void begin(quint16 type)
    {
        u16(type);
        length_at = bytes.size();
        u16(0);
    }
    void end()
    {
        // The length counts only the body. For eof, the length field sits at p and the size after
        // begin is p + 2, so the length is 0.
        const int length = bytes.size() - length_at - 2;
        bytes[length_at] = char(length & 0xFF);
        bytes[length_at + 1] = char(length >> 8);
    }

    void bof(int kind)
    {
        begin(RecBof);
        u16(0x0600); // BIFF8
        u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
        u16(0x0DBB); // build
        u16(0x07CC); // year
        u32(0);
        u32(0x0006);
        end();
    }
    void eof()
    {
        begin(RecEof);
        end();
    }

private:
    int length_at = 0;
};

// Writes the workbook globals; for each sheet, sheet_offsets receives the position of the
// placeholder that Biff8Workbook later patches with that sheet's BOF offset.
void Globals(Biff &b, const QList<SheetData> &sheets, QList<int> *sheet_offsets, const QStringList &strings,
             int string_uses)
{
    b.bof(0x0005);
    b.begin(RecCodepage);
    b.u16(1200); // UTF-16
    b.end();
    b.begin(RecWindow1);
    for (int v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600})
        b.u16(v);
    b.end();
    // Font 4 is never used by Excel readers, so four fonts give the indices 0 to 3.
    for (int f = 0; f < 4; ++f) {
        b.begin(RecFont);
        b.u16(200);    // 10 pt
        b.u16(0);      // no attributes
        b.u16(0x7FFF); // automatic colour
        b.u16(400);    // normal weight
        b.u16(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        // The 5 is the character count of "Arial", written before the string.
        b.u8(5);
        b.utf16(QStringLiteral("Arial"));
        b.end();
    }
    // Sixteen XF records: indices 0 to 14 are style formats, and 15 is the one cell format that
    // every cell refers to.
    for (int x = 0; x <= CellXf; ++x) {
        const bool style = x < CellXf;
        b.begin(RecXf);
        b.u16(0); // font
        b.u16(0); // number format "General"
        b.u16(style ? 0xFFF5 : 0x0001);
        b.u8(0x20); // bottom aligned
        b.u8(0);
        b.u8(0);
        b.u8(style ? 0xF4 : 0x00);
        b.u32(0);
        b.u32(0);
        b.u16(0x20C0);
        b.end();
    }
    b.begin(RecStyle);
    b.u16(0x8000); // built-in style of format 0: "Normal"
    b.u8(0);
    b.u8(0xFF);
    b.end();
    for (const SheetData &sheet : sheets) {
        b.begin(RecBoundsheet);
        sheet_offsets->append(b.bytes.size());
        b.u32(0); // the sheet's BOF, filled in once known
        b.u8(0);  // visible
        b.u8(0);  // worksheet
        b.u8(sheet.name.size());
        b.utf16(sheet.name);
        b.end();
    }
    b.begin(RecSst);
    // The first count is every header cell across all sheets; the second is the number of distinct
    // texts written here.
    b.u32(quint32(string_uses));
    b.u32(quint32(strings.size()));
    for (const QString &s : strings) {
        b.u16(s.size());
        b.utf16(s);
    }
    b.end();
    b.eof();
}

void Worksheet(Biff &b, const SheetData &sheet, const QStringList &strings)
{
    b.bof(0x0010);
    // rows includes the header row, so two rows of numbers make rows 3; the column span is the
    // wider of the number columns and the header.
    const int rows = sheet.rows() + 1;
    const int columns = std::max(sheet.columns, int(sheet.header.size()));
    b.begin(RecDimensions);
    b.u32(0);
    b.u32(quint32(rows));
    b.u16(0);
    b.u16(columns);
    b.u16(0);
    b.end();
    b.begin(RecWindow2);
    for (int v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0})
        b.u16(v);
    b.end();
    for (int c = 0; c < sheet.header.size(); ++c) {
        b.begin(RecLabelSst);
        b.u16(0);
        b.u16(c);
        b.u16(CellXf);
        // Each header cell refers by index to its text in the shared string table, so a text
        // repeated across sheets is stored once.
        b.u32(quint32(strings.indexOf(sheet.header[c])));
        b.end();
    }
    const double *value = sheet.values.data();
    // Values are read row by row, columns numbers each; with columns 2 and five values, rows() is
    // 2 and only the first four values are written.
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < sheet.columns; ++c) {
            b.begin(RecNumber);
            b.u16(r);
            b.u16(c);
            b.u16(CellXf);
            b.f64(*value++);
            b.end();
        }
    }
    b.eof();
}

// Keeps the temporary in the target's own folder so the final rename stays within one file system:
// "/out/run.xls" becomes "/out/.run.xls.<random>.part", with the random number zero-padded to
// eight hexadecimal digits.
QString TemporaryPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.%2.part")
                                   .arg(info.fileName())
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

bool WriteXls(const QString &path, const QList<SheetData> &sheets, QString *error)
{
    const QByteArray stream = Biff8Workbook(sheets);
    GError *gerror = nullptr;
    GsfOutput *file = gsf_output_stdio_new(QFile::encodeName(path).constData(), &gerror);
    if (!file) {
        *error = QString::fromUtf8(gerror ? gerror->message : "");
        if (gerror)
            g_error_free(gerror);
        return false;
    }
    GsfOutfile *ole = gsf_outfile_msole_new(file);
    GsfOutput *workbook = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = gsf_output_write(workbook, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    // Each close is evaluated before "&& ok", so every stage is closed and released even after an
    // earlier failure.
    ok = gsf_output_close(workbook) && ok;
    g_object_unref(workbook);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    // The file output is closed here only if closing the compound file has not already closed it.
    if (!gsf_output_is_closed(file))
        ok = gsf_output_close(file) && ok;
    if (!ok) {
        const GError *e = gsf_output_error(file);
        *error = e ? QString::fromUtf8(e->message) : QStringLiteral("write error");
    }
    g_object_unref(file);
    return ok;
}

bool WriteXlsx(const QString &path, const QList<SheetData> &sheets, QString *error)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter needs each sheet's rows in ascending order, and the
    // loops below keep that order: the header in row 0, numbers from row 1.
    options.constant_memory = LXW_TRUE; // rows go out in order: a small, fast writer
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) {
        *error = QStringLiteral("cannot create the workbook");
        return false;
    }
    lxw_error status = LXW_NO_ERROR;
    for (const SheetData &sheet : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        if (!ws) {
            status = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        // Every write stops at the first error status, and that status then ends the sheet loop
        // too.
        for (int c = 0; c < sheet.header.size() && status == LXW_NO_ERROR; ++c)
            status = worksheet_write_string(ws, 0, lxw_col_t(c), sheet.header[c].toUtf8().constData(), nullptr);
        const double *value = sheet.values.data();
        for (int r = 1; r <= sheet.rows() && status == LXW_NO_ERROR; ++r) {
            for (int c = 0; c < sheet.columns && status == LXW_NO_ERROR; ++c)
                status = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), *value++, nullptr);
        }
        if (status != LXW_NO_ERROR)
            break;
    }
    // Called on success and failure alike; an earlier error takes precedence over the close
    // status.
    const lxw_error closed = workbook_close(book); // writes the file, frees the workbook
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR)
        *error = QString::fromUtf8(lxw_strerror(status));
    return status == LXW_NO_ERROR;
}
} // namespace

QByteArray Biff8Workbook(const QList<SheetData> &sheets)
{
    // Two sheets with headers {"t","I"} and {"t","U"} give the strings t, I, U and a string_uses
    // of 4.
    QStringList strings;
    int string_uses = 0;
    for (const SheetData &sheet : sheets) {
        for (const QString &s : sheet.header) {
            if (!strings.contains(s))
                strings << s;
            ++string_uses;
        }
    }
    Biff b;
    QList<int> offsets;
    Globals(b, sheets, &offsets, strings, string_uses);
    // The sheet's BOF will start at the current end of the stream; that offset goes little-endian
    // into the placeholder its BOUNDSHEET left.
    for (int i = 0; i < sheets.size(); ++i) {
        const quint32 at = quint32(b.bytes.size());
        for (int k = 0; k < 4; ++k)
            b.bytes[offsets[i] + k] = char((at >> (8 * k)) & 0xFF);
        Worksheet(b, sheets[i], strings);
    }
    return b.bytes;
}

bool WriteSpreadsheet(const QString &path, SpreadsheetFormat format, const QList<SheetData> &sheets, QString *error)
{
    QString reason;
    const QString temporary = TemporaryPath(path);
    bool ok =
        format == SpreadsheetFormat::Xls ? WriteXls(temporary, sheets, &reason) : WriteXlsx(temporary, sheets, &reason);
    // std::rename is tried first. If it fails, reason holds the system's error text, which stays
    // the reported reason when the fallback also fails.
    if (ok && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        // Where a rename does not replace an existing file, the file the user agreed to
        // replace goes first.
        ok = QFile::exists(path) && QFile::remove(path) && QFile::rename(temporary, path);
    }
    // On any failure the temporary is deleted; error may be null, and then the reason is dropped.
    if (!ok) {
        QFile::remove(temporary);
        if (error)
            *error = reason;
    }
    return ok;
}
