#pragma once
// The frame table as shown while an identifier filter is set: the frames whose identifier passes
// it. Hidden frames stay in the table and come back when the filter is changed or cleared; the
// row number column keeps each frame's number in the whole capture. Without a filter it follows
// no table (the view shows the frames themselves), so a long capture costs it nothing.

#include "engines/buses/canexport.h"

#include <QSortFilterProxyModel>

class CanFrameModel;

class CanFrameFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CanFrameFilter(CanFrameModel *frames, QObject *parent = nullptr);

    void setIdFilter(const canexport::IdFilter &filter);
    bool filtering() const { return !id_filter.empty(); }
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
