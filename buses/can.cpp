/*
 * CAN page on top of BusPage's open and close exchange: a received-frame table with ID filter and
 * CSV or log export, mode and rate choices with BS1 / BS2 / SJW / BRP timing, and a frame sender.
 * The adapter model sets the clock and the preset list; a preset loads and locks the timing boxes,
 * while the custom entry, also chosen when the calculator dialog returns values, unlocks them.
 * PrepareOpen checks the rate and builds the open line, and OpenSet records it in the claim and
 * makes a CAN_BOOT dialog on its own link module. Received "?D" reports are queued with a time
 * stamp and moved into the model in batches by a single-shot timer.
 */
#include "buses/can.h"

#include "buses/bittiming.h"
#include "buses/canbaud.h"
#include "buses/canframefilter.h"
#include "buses/canframemodel.h"
#include "buses/terminal.h"
#include "link/protocol.h"
#include "link/transfer.h"
#include "pages/rememberedsettings.h"
#include "programmers/bootloader/can_boot.h"
#include "session/runfolder.h"
#include "session/settings.h"
#include "support/lastfolder.h"
#include "support/prompts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

// The link modules this file talks to.
constexpr ModuleHandle step_can{"can"};
// The module the CAN_BOOT dialog talks on; the claim is handed to it while the dialog is shown.
constexpr ModuleHandle step_canboot{"canboot"};

using namespace canprotocol;
using canexport::CsvHeader;
using canexport::CsvRow;

namespace {
// Received frames are put in the table at most this often (ms), in batches.
constexpr int FillInterval = 30;

const BusModule canModule = {step_can, CloseLine, "打开", "关闭", "CAN模块已打开", "CAN模块已关闭"};
} // namespace

// Every reply reaches the transfer first in Reply, so frame sending can take its own reports
// before they count as received frames.
CAN::CAN(QWidget *parent)
    : BusPage(canModule, parent), claim(step_can), transfer(new Transfer({0, Transfer::Pacing::AllOnAccept, true}, this))
{
    // addEvents and init_states use widgets that only init_ui creates, so this order is required.
    init_ui();
    addEvents();
    init_states();
}

void CAN::init_ui()
{
    const int width = ControlWidth();
    setStyleSheet(QStringLiteral("QGroupBox{color:blue;}"));

    can_model = new CanFrameModel(this);
    table = new QTableView(this);
    can_filter = new CanFrameFilter(can_model, this);
    table->setModel(can_model);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the rows in view are measured: a long capture must not be walked on every change.
    header->setResizeContentsPrecision(0);
    header->setStretchLastSection(true);
    header->setSectionsClickable(false);
    header->setStyleSheet(QStringLiteral("QHeaderView::section{background-color:skyblue;color:black;}"));
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *receive_group = new QGroupBox(QStringLiteral("接收区"), this);
    auto *receive_layout = new QVBoxLayout(receive_group);
    receive_layout->addWidget(table);
    id_filter_edit = new QLineEdit(receive_group);
    id_filter_edit->setPlaceholderText(QStringLiteral("例: 123, 200-2FF"));
    csv_button = new QPushButton(QStringLiteral("导出CSV"), receive_group);
    log_button = new QPushButton(QStringLiteral("导出日志"), receive_group);
    auto *export_row = new QHBoxLayout;
    export_row->addWidget(new QLabel(QStringLiteral("ID过滤(Hex):"), receive_group));
    export_row->addWidget(id_filter_edit, 1);
    export_row->addWidget(csv_button);
    export_row->addWidget(log_button);
    receive_layout->addLayout(export_row);
    auto *send_group = new QGroupBox(QStringLiteral("发送区(帧数据(Hex))"), this);
    send_text = new QTextEdit(send_group);
    (new QVBoxLayout(send_group))->addWidget(send_text);
    auto *left = new QVBoxLayout;
    left->addWidget(receive_group, 3);
    left->addWidget(send_group, 1);

    // Returning the widget lets the width be set inside the expression that creates it.
    const auto sized = [width](auto *widget) {
        widget->setFixedWidth(width);
        return widget;
    };

    auto *param_group = new QGroupBox(QStringLiteral("参数设置"), this);
    auto *param = new QGridLayout(param_group);
    mode_combo = sized(new QComboBox(param_group));
    for (const CanMode &mode : canModes)
        mode_combo->addItem(QString::fromUtf8(mode.text));
    baud_combo = sized(new QComboBox(param_group));
    for (const CanPreset &preset : baudlistsum1)
        baud_combo->addItem(PresetText(preset));
    // The custom entry comes after the presets, so a preset's combo index is also its index in
    // *baudlistsum.
    baud_combo->addItem(QString::fromUtf8(CustomText));
    baud_combo->view()->setMinimumWidth(int(width * 1.1));
    sized(makeOpenButton(param_group));
    param->addWidget(new QLabel(QStringLiteral("工作模式:"), param_group), 0, 0);
    param->addWidget(mode_combo, 0, 1);
    param->addWidget(new QLabel(QStringLiteral("总线速率:"), param_group), 1, 0);
    param->addWidget(baud_combo, 1, 1);
    param->addWidget(open_button, 2, 1);

    auto *baud_group = new QGroupBox(QStringLiteral("波特率设置"), this);
    auto *baud = new QGridLayout(baud_group);
    const auto spin = [baud_group](int low, int high) {
        auto *box = new QSpinBox(baud_group);
        box->setRange(low, high);
        return box;
    };
    bs1_spin = spin(0, 15);
    bs2_spin = spin(0, 7);
    // The range 1..1 fixes SJW at one.
    sjw_spin = spin(1, 1);
    brp_spin = spin(0, 1023);
    const std::pair<const char *, QSpinBox *> spins[] = {
        {"BS1:", bs1_spin}, {"BS2:", bs2_spin}, {"SJW:", sjw_spin}, {"BRP:", brp_spin}};
    int row = 0;
    for (const auto &[label, box] : spins) {
        baud->addWidget(new QLabel(QString::fromUtf8(label), baud_group), row, 0);
        baud->addWidget(box, row++, 1);
    }
    baud_button = sized(new QPushButton(QStringLiteral("波特率计算"), baud_group));
    baud->addWidget(baud_button, row, 1);

    auto *frame_group = new QGroupBox(QStringLiteral("数据格式设置"), this);
    auto *frame = new QGridLayout(frame_group);
    type_combo = sized(new QComboBox(frame_group));
    type_combo->addItems({QStringLiteral("标准帧"), QStringLiteral("扩展帧")});
    format_combo = sized(new QComboBox(frame_group));
    format_combo->addItems({QStringLiteral("数据帧"), QStringLiteral("远程帧")});
    id_edit = sized(new QLineEdit(frame_group));
    id_edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[a-fA-F0-9]+$")), id_edit));
    // Eight digits hold an extended identifier; the frame type's range is checked on use.
    id_edit->setMaxLength(8);
    send_button = sized(new QPushButton(QStringLiteral("发送数据"), frame_group));
    clear_button = sized(new QPushButton(QStringLiteral("清除显示"), frame_group));
    frame->addWidget(new QLabel(QStringLiteral("帧类型:"), frame_group), 0, 0);
    frame->addWidget(type_combo, 0, 1);
    frame->addWidget(new QLabel(QStringLiteral("帧格式:"), frame_group), 1, 0);
    frame->addWidget(format_combo, 1, 1);
    frame->addWidget(new QLabel(QStringLiteral("帧ID(Hex):"), frame_group), 2, 0);
    frame->addWidget(id_edit, 2, 1);
    frame->addWidget(send_button, 3, 1);
    frame->addWidget(clear_button, 4, 1);

    boot_button = sized(new QPushButton(QStringLiteral("CAN_BOOT"), this));
    auto *right = new QVBoxLayout;
    right->addWidget(param_group);
    right->addWidget(baud_group);
    right->addWidget(frame_group);
    right->addStretch(1);
    right->addWidget(boot_button, 0, Qt::AlignRight);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    add_timer = new QTimer(this);
    // Single-shot and started only when idle, so every frame arriving within 30 ms lands in one
    // AddItems call.
    add_timer->setSingleShot(true);
    add_timer->setInterval(FillInterval);
}

void CAN::addEvents()
{
    connect(baud_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CAN::IndexChanged);
    connect(baud_button, &QPushButton::clicked, this, &CAN::OpenBAUD);
    connect(send_button, &QPushButton::clicked, this, &CAN::SendData);
    connect(clear_button, &QPushButton::clicked, this, &CAN::ClearData);
    connect(boot_button, &QPushButton::clicked, this, &CAN::OpenCanBoot);
    connect(add_timer, &QTimer::timeout, this, &CAN::AddItems);
    connect(id_filter_edit, &QLineEdit::textChanged, this, &CAN::FilterChanged);
    connect(csv_button, &QPushButton::clicked, this, &CAN::ExportCsv);
    connect(log_button, &QPushButton::clicked, this, &CAN::ExportLog);
}

void CAN::init_states()
{
    is_open = 0;
    showRunning(false);
    // start_init enables the open button again.
    open_button->setEnabled(false);
    send_button->setEnabled(false);
    boot_button->setEnabled(false);
    mode_combo->setEnabled(true);
    baud_combo->setEnabled(true);
    for (QSpinBox *box : {bs1_spin, bs2_spin, sjw_spin, brp_spin})
        box->setEnabled(true);
    // A custom timing stays for the next adapter; a preset's is loaded again with the model.
    if (customRate())
        return;
    bs1_spin->setValue(0);
    bs2_spin->setValue(0);
    sjw_spin->setValue(1);
    brp_spin->setValue(0);
}

void CAN::SetAdapter(int device_type, bool)
{
    SetDeviceType(device_type);
}

void CAN::SetDeviceType(int device_type)
{
    // Type 1 gives a 42000 kHz clock, type 2 a 72000 kHz clock; any other type leaves the clock
    // and the list as they were.
    if (device_type == 1) {
        APB1CLK = 42000;
        baudlistsum = &baudlistsum1;
    } else if (device_type == 2) {
        APB1CLK = 72000;
        baudlistsum = &baudlistsum2;
    } else {
        return;
    }
    // Reapplying the current choice loads the new list's preset into the timing boxes.
    IndexChanged(baud_combo->currentIndex());
}

bool CAN::customRate() const
{
    return baud_combo->currentText() == QString::fromUtf8(CustomText);
}

void CAN::notice(QMessageBox::Icon icon, const QString &text)
{
    Prompts::instance().message(icon, QStringLiteral("提示"), text, this);
}

void CAN::IndexChanged(int index)
{
    QSpinBox *const boxes[] = {bs1_spin, bs2_spin, sjw_spin, brp_spin};
    // For the custom entry the boxes are unlocked and keep their values.
    if (customRate()) {
        for (QSpinBox *box : boxes)
            box->setEnabled(true);
        return;
    }
    // Until a model is known there is no preset list; the notice appears only once a link is
    // attached.
    if (!baudlistsum) {
        if (rcvClass)
            notice(QMessageBox::Information, QString::fromUtf8(bittiming::UnknownClockText));
        return;
    }
    if (index < 0 || size_t(index) >= baudlistsum->size())
        return;
    // Preset timing is locked so it cannot be edited away from the preset.
    for (QSpinBox *box : boxes)
        box->setEnabled(false);
    const CanPreset &preset = (*baudlistsum)[size_t(index)];
    bs1_spin->setValue(preset.bs1);
    bs2_spin->setValue(preset.bs2);
    sjw_spin->setValue(1);
    brp_spin->setValue(preset.brp);
}

void CAN::OpenBAUD()
{
    auto *dialog = new CANBAUD(APB1CLK, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &CANBAUD::signal, this, &CAN::DealBaud);
    can_baud = dialog;
    dialog->show();
}

void CAN::DealBaud(const QList<int> &values)
{
    if (values.size() != 3)
        return;
    bs1_spin->setValue(values[0]);
    bs2_spin->setValue(values[1]);
    brp_spin->setValue(values[2]);
    // When custom is already current, setCurrentIndex would not emit a change, so IndexChanged is
    // called directly to unlock the boxes.
    const int custom = baud_combo->findText(QString::fromUtf8(CustomText));
    if (baud_combo->currentIndex() == custom)
        IndexChanged(custom);
    else
        baud_combo->setCurrentIndex(custom);
}

QByteArray CAN::PrepareOpen()
{
    const BitTiming timing{bs1_spin->value(), bs2_spin->value(), sjw_spin->value(), brp_spin->value()};
    // With no known clock (0) the rate check is skipped. For BS1 0, BS2 0 and BRP 0 on a 42000 kHz
    // clock, BitRate gives 42000 / 3 = 14000 kbit/s.
    if (APB1CLK > 0) {
        const double rate = BitRate(APB1CLK, timing.bs1, timing.bs2, timing.brp);
        if (rate > MaxBitRate) {
            notice(QMessageBox::Warning, QStringLiteral("波特率设置有误:%1Kbps超过CAN总线最高速率%2Kbps!")
                                             .arg(bittiming::RateText(rate))
                                             .arg(MaxBitRate));
            return {};
        }
    }
    // An empty mode combo reports -1, clamped to the first mode; open_line is kept for OpenSet's
    // claim.
    open_line = OpenLine(canModes[size_t(qMax(0, mode_combo->currentIndex()))], timing);
    return open_line;
}

void CAN::OpenSet()
{
    // A new CAN_BOOT dialog is made on each open with the current rcvClass; the previous one is
    // deleted later.
    claim.opened(open_line);
    if (can_boot)
        can_boot->deleteLater();
    can_boot = new CAN_BOOT(this, step_canboot);
    can_boot->rcvClass = rcvClass;
    connect(can_boot, &BusDialog::signal, this, &CAN::DealCANBOOT);
    if (rcvClass)
        connect(&rcvClass->module(step_canboot), &LinkModule::received, can_boot, &BusDialog::DealData);
    mode_combo->setEnabled(false);
    baud_combo->setEnabled(false);
    showRunning(true);
    send_button->setEnabled(true);
    boot_button->setEnabled(true);
}

void CAN::CloseSet()
{
    // Queued frames are put in the table before the timer is stopped, so stopping it loses no
    // batch.
    claim.closed();
    // Frames that came in before the close are still shown.
    AddItems();
    add_timer->stop();
    // Stopping the transfer ends a frame send that was still in progress.
    transfer->stop();
    mode_combo->setEnabled(true);
    baud_combo->setEnabled(true);
    showRunning(false);
    send_button->setEnabled(false);
    boot_button->setEnabled(false);
}

std::optional<QByteArray> CAN::currentHeader()
{
    const int type = type_combo->currentIndex();
    // The identifier is checked against the range of the chosen frame type; out of range, the
    // notice names that range and no header is made.
    const std::optional<quint32> id = FrameIdentifier(id_edit->text(), type);
    if (!id) {
        notice(QMessageBox::Warning, IdentifierRangeText(type));
        return std::nullopt;
    }
    return FrameHeader(format_combo->currentIndex(), type, *id);
}

void CAN::SendData()
{
    if (!rcvClass)
        return;
    const QString text = send_text->toPlainText();
    if (id_edit->text().trimmed().isEmpty() || text.trimmed().isEmpty()) {
        notice(QMessageBox::Warning, QStringLiteral("帧ID与帧数据不能为空!"));
        return;
    }
    if (!IsRightHex(text)) {
        notice(QMessageBox::Warning, QStringLiteral("数据格式有误!"));
        return;
    }
    const std::optional<QByteArray> header = currentHeader();
    if (!header)
        return;
    CAN_Prefix = *header;
    // Each QChar carries one byte value, and char() keeps its low 8 bits.
    const QString bytes = HexStr2Str(text);
    send_data.clear();
    send_data.reserve(bytes.size());
    for (QChar c : bytes)
        send_data.append(char(c.unicode()));
    const std::vector<QByteArray> records = FrameRecords(CAN_Prefix, send_data);
    // The write line announces the total size, then the records follow; Reply hands each report to
    // the transfer first.
    transfer->start(rcvClass, protocol::WriteLine(RecordsTotal(send_data.size())),
                    QList<QByteArray>(records.cbegin(), records.cend()));
}

void CAN::Reply(const Report &report)
{
    // Reports the transfer consumes are not treated as received frames.
    if (transfer->take(report).step != Transfer::Step::Ignored)
        return;
    if (report.startsWith("?D")) {
        // Wall-clock microseconds since the epoch go with each frame and later give the log export
        // its time.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        can_frames.append({report, std::chrono::duration_cast<std::chrono::microseconds>(now).count()});
        if (!add_timer->isActive())
            add_timer->start();
    }
}

void CAN::AddItems()
{
    // Runs only while is_add_over is nonzero, and sets it to 0 for the batch, so a nested call
    // returns at once.
    if (can_frames.isEmpty() || is_add_over == 0)
        return;
    is_add_over = 0;
    QVector<ReceivedFrame> taken;
    // Taking the whole queue in one swap leaves can_frames empty for the next batch.
    taken.swap(can_frames);
    std::vector<quint8> records;
    records.reserve(size_t(taken.size()) * ReportedRecordSize);
    std::vector<qint64> times;
    times.reserve(size_t(taken.size()));
    for (const ReceivedFrame &frame : taken) {
        const Report &report = frame.report;
        // A report with any other count or data length is skipped, so records and times stay in
        // step: record k starts at byte k × ReportedRecordSize.
        if (report.dataCount() != ReportedRecordSize)
            continue;
        const QByteArray bytes = report.data();
        if (bytes.size() != ReportedRecordSize)
            continue;
        records.insert(records.end(), bytes.cbegin(), bytes.cend());
        times.push_back(frame.time_us);
    }
    const int count = int(records.size() / ReportedRecordSize);
    if (count > 0) {
        can_model->append(records.data(), times.data(), count);
        // With a filter active the newest row is mapped into it; if that frame is filtered out the
        // index is invalid and the table does not scroll.
        QModelIndex last = can_model->index(can_model->rowcounter() - 1, 0);
        if (can_filter->filtering())
            last = can_filter->mapFromSource(last);
        if (last.isValid())
            table->scrollTo(last);
    }
    is_add_over = 1;
}

void CAN::ClearData()
{
    // Only the model is cleared; frames still queued appear with the next batch.
    can_model->clear();
}

void CAN::OpenCanBoot()
{
    if (!rcvClass || !can_boot)
        return;
    if (id_edit->text().trimmed().isEmpty()) {
        notice(QMessageBox::Warning, QStringLiteral("帧ID不能为空"));
        return;
    }
    // The prefix of the last send is reused; without one it is built from the current fields, and
    // a bad identifier stops here.
    if (CAN_Prefix.isEmpty()) {
        const std::optional<QByteArray> header = currentHeader();
        if (!header)
            return;
        CAN_Prefix = *header;
    }
    // The claim moves to the boot module before the dialog shows, and DealCANBOOT gives it back.
    claim.handOver(*rcvClass, step_canboot);
    can_boot->CAN_Prefix = CAN_Prefix;
    can_boot->show();
}

void CAN::DealCANBOOT(const QString &)
{
    if (rcvClass)
        claim.release(*rcvClass, step_canboot);
}

void CAN::FilterChanged(const QString &text)
{
    const std::optional<canexport::IdFilter> filter = canexport::IdFilter::Parse(text);
    // Invalid text turns red and leaves the previous filter in place.
    id_filter_edit->setStyleSheet(filter ? QString() : QStringLiteral("color: red;"));
    if (!filter)
        return;
    can_filter->setIdFilter(*filter);
    // With no filter active the table shows the model directly rather than through the filter.
    QAbstractItemModel *shown = can_filter->filtering() ? static_cast<QAbstractItemModel *>(can_filter) : can_model;
    if (table->model() != shown)
        table->setModel(shown);
}

void CAN::Export(const QString &caption, const QString &filter, const QByteArray &head,
                 QByteArray (*line)(int number, const quint8 *record, qint64 time_us))
{
    // Queued frames are flushed first so the export includes them.
    AddItems();
    const QString path = Prompts::instance().saveFileName(this, caption, lastfolder::Folder(FileKind::CanLog), filter);
    if (path.isEmpty())
        return;
    lastfolder::Remember(FileKind::CanLog, path);
    QSaveFile file(path);
    // After any failed write the loop stops; QSaveFile replaces the target only on commit, so a
    // failed export leaves the existing file as it was.
    bool written = file.open(QIODevice::WriteOnly) && file.write(head) == head.size();
    // Only the rows the filter shows are written, numbered by model row + 1, so a filtered export
    // keeps the table's numbers with gaps.
    for (int row : can_filter->shownFrames()) {
        if (!written)
            break;
        const QByteArray text = line(row + 1, can_model->record(row), can_model->receivedAt(row));
        written = file.write(text) == text.size();
    }
    if (!written || !file.commit())
        notice(QMessageBox::Warning, QStringLiteral("导出失败: ") + file.errorString());
}

void CAN::ExportCsv()
{
    // With the byte order mark, spreadsheet programs read the Chinese headers as UTF-8.
    Export(QStringLiteral("导出CSV"), QStringLiteral("CSV文件 (*.csv)"), "\xEF\xBB\xBF" + CsvHeader().toUtf8(),
           [](int number, const quint8 *record, qint64) { return CsvRow(number, record).toUtf8(); });
}

void CAN::ExportLog()
{
    // The log has no header line.
    Export(QStringLiteral("导出日志"), QStringLiteral("日志文件 (*.log);;所有文件 (*)"), {},
           [](int, const quint8 *record, qint64 time_us) { return canexport::LogLine(record, time_us); });
}

void CAN::RememberSettings()
{
    namespace keys = settings::remembered;
    remembered = new RememberedSettings(QString::fromLatin1(settings::CanGroup), this);
    remembered->add(keys::Mode, mode_combo);
    // The rate first: a custom one keeps the timing restored after it.
    remembered->add(keys::Rate, baud_combo);
    remembered->add(keys::Bs1, bs1_spin);
    remembered->add(keys::Bs2, bs2_spin);
    remembered->add(keys::Sjw, sjw_spin);
    remembered->add(keys::Brp, brp_spin);
    remembered->add(keys::FrameType, type_combo);
    remembered->add(keys::FrameFormat, format_combo);
    remembered->add(keys::Identifier, id_edit);
    // The remembered folder becomes the starting folder for the CAN export dialogs.
    lastfolder::Adopt(FileKind::CanLog, remembered->text(keys::LastFolder));
}
