/*
 * Stores the CAN page's received frames as packed 19-byte records, with a parallel vector of
 * receive times, and answers the view from them on demand. append adds a batch, grows the row
 * count and signals the changed range. clear empties both vectors and returns to the starting
 * rows.
 */
#include "buses/canframemodel.h"

#include "engines/buses/canprotocol.h"

#include <algorithm>

int CanFrameModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sum_rows;
}

int CanFrameModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : canprotocol::ColumnCount;
}

QVariant CanFrameModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Rows at or past rowcounter are padding and show empty.
    if (role != Qt::DisplayRole || index.row() >= rowcounter())
        return {};
    if (index.column() == canprotocol::RowNumber)
        return QString::number(index.row() + 1);
    return canprotocol::RecordCell(packed.data() + size_t(index.row()) * RecordSize, index.column());
}

QVariant CanFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= canprotocol::ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(canprotocol::columnHeaders[size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags CanFrameModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CanFrameModel::append(const quint8 *records, const qint64 *times_us, int count)
{
    if (count <= 0)
        return;
    // The row where the batch starts, read before the inserts change rowcounter.
    const int first = rowcounter();
    packed.insert(packed.end(), records, records + size_t(count) * RecordSize);
    times.insert(times.end(), times_us, times_us + count);
    // The first ten records fill the initial rows; every later one brings a row of its own.
    const int rows = std::max(InitialRows, rowcounter() + InitialRows - 10 + 1);
    if (rows > sum_rows) {
        beginInsertRows({}, sum_rows, rows - 1);
        sum_rows = rows;
        endInsertRows();
    }
    // Only the new records are marked changed: 3 records added after 12 mark rows 12 to 14, which
    // were padding rows before.
    emit dataChanged(index(first, 0), index(rowcounter() - 1, canprotocol::ColumnCount - 1));
}

void CanFrameModel::clear()
{
    beginResetModel();
    packed.clear();
    // shrink_to_fit releases the storage as well, which storeBytes then reports.
    packed.shrink_to_fit();
    times.clear();
    times.shrink_to_fit();
    sum_rows = InitialRows;
    endResetModel();
}
