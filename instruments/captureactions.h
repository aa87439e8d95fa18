#pragma once
// The file entries of the stream pages' plot menus: the capture saved whole and opened again
// while the stream is stopped (connected or not: an opened capture fills the same buffers and
// traces the stream fills, so the plot, cursors, measurements and exports work on it), and the
// exports of the visible window, of the range between the A/B points of the measurement, or of
// everything captured. An export larger than LargeExportBytes is announced with its size and
// written only when the user agrees.

#include <QByteArray>
#include <QString>

class LOGIC;
class OSC;
class QWidget;
class VIsensor;

// 2 MiB: a full four-channel ADC capture (60,000 rows) or a full minute of the power monitor
// is above it, a window of 20 s is below.
constexpr qint64 LargeExportBytes = 2 * 1024 * 1024;

enum class ExportRange { Visible, Markers, All };

// Adds the page's entries to its plot menus.
void AddCaptureActions(OSC &page);
void AddCaptureActions(LOGIC &page);
void AddCaptureActions(VIsensor &page);

void SaveOscCapture(OSC &page);
void OpenOscCapture(OSC &page);
// The ADC page has no A/B points: its exports are of the visible window or of everything.
void ExportOscCsv(OSC &page, ExportRange range);

void SaveLogicCapture(LOGIC &page);
void OpenLogicCapture(LOGIC &page);
void ExportLogicVcd(LOGIC &page, ExportRange range);

void SaveViCapture(VIsensor &page);
void OpenViCapture(VIsensor &page);
// The markers are those of the voltage plot or of the current plot.
void ExportViCsv(VIsensor &page, ExportRange range, bool voltage_plot);

// Asks for the file to write; a name typed without a suffix gets `suffix` (asking before that
// name is replaced). Empty when the user cancelled.
QString CapturePath(QWidget *page, const QString &title, const QString &filter, const QString &suffix);
// Writes a file whole, or shows why it could not.
bool WriteCapture(QWidget *page, const QString &path, const QByteArray &bytes);
