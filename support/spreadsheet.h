#pragma once
// Workbooks of named sheets, each a header row of texts above rows of numbers, written as an
// Excel 97 workbook (.xls: BIFF8 records in an OLE2 compound file) or an Office Open XML one
// (.xlsx). A workbook lands whole: it is written under a temporary name in the target folder
// and renamed over the target only when complete.

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct SheetData {
    QString name;
    QStringList header;         // row 0
    int columns = 0;            // numbers per row
    std::vector<double> values; // rows 1 … in order, `columns` numbers each
    int rows() const { return columns > 0 ? int(values.size()) / columns : 0; }
};

enum class SpreadsheetFormat { Xls, Xlsx };

// Writes the workbook to `path`; false with a reason in `error` when it could not be written,
// and then nothing is left under `path` or the temporary name.
bool WriteSpreadsheet(const QString &path, SpreadsheetFormat format, const QList<SheetData> &sheets, QString *error);

// The workbook stream of an .xls file: BIFF8 records (for tests that look at the records).
QByteArray Biff8Workbook(const QList<SheetData> &sheets);
