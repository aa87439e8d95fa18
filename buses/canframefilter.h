#pragma once
// The frame table as shown: the frames whose identifier passes the identifier filter. Hidden
// frames stay in the table and come back when the filter is changed or cleared; the row number
// column keeps each frame's number in the whole capture.

#include "engines/buses/canexport.h"

#include <QSortFilterProxyModel>

class CanFrameModel;

class CanFrameFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CanFrameFilter(CanFrameModel *frames, QObject *parent = nullptr);

    void setIdFilter(const canexport::IdFilter &filter);
    // The rows of the whole capture that are shown and hold a frame, in order.
    std::vector<int> shownFrames() const;

protected:
    // Without a filter every row shows, the empty rows of the fresh table too; with one, only
    // frames whose identifier it lets through.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    CanFrameModel *frames;
    canexport::IdFilter id_filter;
};
