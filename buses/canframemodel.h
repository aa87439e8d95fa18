#pragma once
// The CAN page's frame table: the 19-byte records the adapter reported, kept packed one after
// the other and turned into cell texts only when the view asks. The table starts with 15 rows;
// once ten records are shown each further record adds a row, so it grows without bound until
// it is cleared.

#include <QAbstractTableModel>

#include <vector>

class CanFrameModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int InitialRows = 15;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Adds `count` records of 19 bytes each, packed one after the other, as rows, with the
    // times they were received (microseconds since 1970), one per record.
    void append(const quint8 *records, const qint64 *times_us, int count);
    // Empty cells, 15 rows.
    void clear();

    // The next row to fill (the number of records shown) and the table's row count.
    int rowcounter() const { return int(packed.size() / RecordSize); }
    int sumrowcounter() const { return sum_rows; }
    // The record of a filled row and when it was received.
    const quint8 *record(int row) const { return packed.data() + size_t(row) * RecordSize; }
    qint64 receivedAt(int row) const { return times[size_t(row)]; }

    // Bytes held for the records.
    size_t storeBytes() const { return packed.capacity() + times.capacity() * sizeof(qint64); }

private:
    static constexpr int RecordSize = 19;
    std::vector<quint8> packed;
    std::vector<qint64> times; // one per record
    int sum_rows = InitialRows;
};
