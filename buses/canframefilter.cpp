/*
 * Filters the CAN page's frame table by identifier, reading each record's identifier straight from
 * the CanFrameModel it was given.
 */
#include "buses/canframefilter.h"

#include "buses/canframemodel.h"

CanFrameFilter::CanFrameFilter(CanFrameModel *frames, QObject *parent)
    : QSortFilterProxyModel(parent), frames(frames)
{
}

void CanFrameFilter::setIdFilter(const canexport::IdFilter &filter)
{
    id_filter = filter;
    if (filter.empty()) {
        // An empty filter detaches the source, so the proxy tracks nothing while frames arrive.
        setSourceModel(nullptr);
        return;
    }
    if (sourceModel() != frames)
        setSourceModel(frames);
    invalidateFilter();
}

bool CanFrameFilter::filterAcceptsRow(int row, const QModelIndex &) const
{
    if (id_filter.empty())
        return true;
    // Padding rows past the filled records hold no identifier and are always hidden.
    return row < frames->rowcounter() && id_filter.matches(canexport::RecordIdentifier(frames->record(row)));
}

std::vector<int> CanFrameFilter::shownFrames() const
{
    std::vector<int> rows;
    const int filled = frames->rowcounter();
    rows.reserve(size_t(filled));
    for (int row = 0; row < filled; ++row) {
        if (filterAcceptsRow(row, {}))
            rows.push_back(row);
    }
    return rows;
}
