/*
 * Builds the SPI flash window and passes every operation to one engine, which owns the link
 * traffic and reports back through signals. Each button handler copies the current receiver into
 * the engine, calls the engine and hands its refusal text to Started, which either shows the
 * refusal or locks the buttons and starts the rate timer. The engine's hint, progress, message,
 * identified, dataShown and finished signals update the widgets; finished unlocks them and carries
 * out a close that was put off. Chosen files and the index space are kept here and passed to the
 * engine when a burn or an addressed write starts.
 */
#include "programmers/memory/spi_flash.h"

#include "link/protocol.h"
#include "support/lastfolder.h"
#include "support/prompts.h"
#include "support/screenunit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The link module this file talks to.
constexpr ModuleHandle step_spiflash{"spiflash"};

using namespace spiflash;

namespace {
// Every half second during a job the rate label is refreshed from the engine's counters.
constexpr int RateIntervalMs = 500;

QGroupBox *BlueGroup(const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    group->setStyleSheet(QStringLiteral("QGroupBox { color: blue; }"));
    return group;
}
} // namespace

SPI_FLASH::SPI_FLASH(QWidget *page, ModuleHandle flag) : BusDialog(page, flag)
{
    init_ui();
    addEvents();
}

void SPI_FLASH::init_ui()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        setGeometry(area.x() + area.width() / 8, area.y() + area.height() / 8, area.width() * 3 / 4,
                    area.height() * 3 / 4);
    }
    // Buttons and fields share one fixed width so the two columns of the grid line up.
    const int width = ControlWidth();

    auto *data_group = BlueGroup(QStringLiteral("接收/发送区(最多显示数据长度为100K)"), this);
    data_edit = new QPlainTextEdit(data_group);
    auto *data_layout = new QVBoxLayout(data_group);
    data_layout->addWidget(data_edit);

    auto *file_group = BlueGroup(QStringLiteral("文件选择"), this);
    file_list = new QPlainTextEdit(file_group);
    file_list->setReadOnly(true);
    choose_button = new QPushButton(QStringLiteral("文件选择"), file_group);
    index_box = new QComboBox(file_group);
    for (const IndexSpace &space : indexSpaces)
        index_box->addItem(QString::fromLatin1(space.label));
    auto *file_row = new QHBoxLayout;
    file_row->addWidget(choose_button);
    file_row->addWidget(new QLabel(QStringLiteral("索引空间"), file_group));
    file_row->addWidget(index_box);
    file_row->addStretch();
    auto *file_layout = new QVBoxLayout(file_group);
    file_layout->addWidget(file_list);
    file_layout->addLayout(file_row);

    auto *operation_group = BlueGroup(QStringLiteral("操作"), this);
    device_box = new QComboBox(operation_group);
    device_box->addItem(QStringLiteral("MX25L6433"));
    // The address and length fields take up to six hex digits, that is, values up to 0xFFFFFF.
    const auto hexEdit = [&] {
        auto *edit = new QLineEdit(QStringLiteral("0"), operation_group);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), edit));
        edit->setMaxLength(6);
        return edit;
    };
    address_edit = hexEdit();
    length_edit = hexEdit();
    id_edit = new QLineEdit(operation_group);
    id_edit->setReadOnly(true);
    size_label = new QLabel(operation_group);
    const auto button = [&](const char *text, const char *tip) {
        auto *b = new QPushButton(QString::fromUtf8(text), operation_group);
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        b->setFixedWidth(width);
        return b;
    };
    read_id_button = button("读ID", nullptr);
    read_button = button("读出", "按输入框的地址、长度读取数据并显示");
    write_button = button("写入", "按输入框的地址、长度将Hex显示区的数据写回flash");
    erase_all_button = button("全片擦除", nullptr);
    erase_block_button = button("块擦除", "64K块擦除输入的地址");
    erase_sector_button = button("扇区擦除", "擦除输入地址的扇区");
    burn_button = button("一键烧写", "擦除并按格式将选择的文件全部写入");
    write_address_button = button("指定地址写", "按指定的地址将文件写入,但不自动添加索引");
    verify_box = new QCheckBox(QStringLiteral("读校验"), operation_group);
    stop_button = button("结束指令", nullptr);
    hint_label = new QLabel(QStringLiteral("提示:"), operation_group);
    hint_label->setStyleSheet(QStringLiteral("color: red;"));
    hint_label->setWordWrap(true); // a long failure hint must not widen the column
    progress_bar = new QProgressBar(operation_group);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setAlignment(Qt::AlignCenter);
    rate_label = new QLabel(operation_group);
    for (QWidget *w :
         std::initializer_list<QWidget *>{address_edit, length_edit, id_edit, verify_box, choose_button, index_box})
        w->setFixedWidth(width);
    // The device box is at least as wide as the other controls and widens further if the chip name
    // needs it.
    device_box->setFixedWidth(qMax(width, device_box->sizeHint().width())); // the whole chip name

    auto *grid = new QGridLayout(operation_group);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("设备选择:"), operation_group), row, 0);
    grid->addWidget(device_box, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("地址 0x:"), operation_group), row, 0);
    grid->addWidget(address_edit, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("长度 0x:"), operation_group), row, 0);
    grid->addWidget(length_edit, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("ID 0x:"), operation_group), row, 0);
    grid->addWidget(id_edit, row++, 1);
    grid->addWidget(size_label, row++, 1);
    // Each pair fills one grid row, the first widget in column 0 and the second in column 1.
    const QList<QPair<QWidget *, QWidget *>> pairs{{read_id_button, read_button},
                                                   {write_button, erase_all_button},
                                                   {erase_block_button, erase_sector_button},
                                                   {burn_button, write_address_button},
                                                   {verify_box, stop_button}};
    for (const auto &p : pairs) {
        grid->addWidget(p.first, row, 0);
        grid->addWidget(p.second, row++, 1);
    }
    grid->addWidget(hint_label, row++, 0, 1, 2);
    grid->addWidget(progress_bar, row++, 0, 1, 2);
    grid->addWidget(rate_label, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(data_group, 3);
    left->addWidget(file_group, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(operation_group);

    // The timer is created here but started only by Started and stopped by Finished.
    rate_timer = new QTimer(this);
    rate_timer->setInterval(RateIntervalMs);
}

void SPI_FLASH::addEvents()
{
    connect(read_id_button, &QPushButton::clicked, this, &SPI_FLASH::ReadID);
    connect(read_button, &QPushButton::clicked, this, &SPI_FLASH::ReadOut);
    connect(write_button, &QPushButton::clicked, this, &SPI_FLASH::WriteIn);
    connect(erase_all_button, &QPushButton::clicked, this, &SPI_FLASH::EraseAll);
    connect(erase_block_button, &QPushButton::clicked, this, &SPI_FLASH::EraseBlock);
    connect(erase_sector_button, &QPushButton::clicked, this, &SPI_FLASH::EraseSector);
    connect(stop_button, &QPushButton::clicked, this, &SPI_FLASH::StopCommand);
    connect(choose_button, &QPushButton::clicked, this, &SPI_FLASH::ChooseFiles);
    connect(index_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SPI_FLASH::ChooseIndex);
    connect(burn_button, &QPushButton::clicked, this, &SPI_FLASH::BurnAll);
    connect(write_address_button, &QPushButton::clicked, this, &SPI_FLASH::WriteAddress);
    connect(rate_timer, &QTimer::timeout, this, &SPI_FLASH::ShowRate);

    // Engine hints go straight into the label without a slot in this class.
    connect(&engine, &SpiFlashEngine::hint, hint_label, &QLabel::setText);
    connect(&engine, &SpiFlashEngine::progress, this, &SPI_FLASH::ShowProgress);
    connect(&engine, &SpiFlashEngine::message, this,
            [this](const QString &text) { Prompts::instance().message(QMessageBox::Information, "提示", text, this); });
    connect(&engine, &SpiFlashEngine::identified, this, [this](const QByteArray &id) {
        id_edit->setText(QString::fromLatin1(IdText(id)));
        // The size line is blank when no chip answered or the chip size is not positive.
        const int size = NoChip(id) ? 0 : ChipSize(id);
        size_label->setText(size > 0 ? QStringLiteral("容量:%1").arg(QString::fromLatin1(SizeText(size))) : QString());
    });
    connect(&engine, &SpiFlashEngine::dataShown, this, [this](const QByteArray &bytes) {
        data_edit->setPlainText(QString::fromLatin1(DisplayText(bytes)));
        data_edit->moveCursor(QTextCursor::End);
    });
    connect(&engine, &SpiFlashEngine::finished, this, &SPI_FLASH::Finished);
}

void SPI_FLASH::DealData(const Report &report)
{
    // The receiver is copied on every report as well as on every start, so the engine uses the
    // receiver the window now holds.
    engine.rcvClass = rcvClass;
    engine.DealData(report);
}

qint64 SPI_FLASH::Field(const QLineEdit *edit) const
{
    // The field is parsed as 64-bit hex; text that cannot be parsed reads as 0.
    return edit->text().toLongLong(nullptr, 16);
}

void SPI_FLASH::Refuse(const QString &text)
{
    Prompts::instance().message(QMessageBox::Information, "提示", text, this);
}

// An empty refusal means the engine took the job: the buttons lock until finished, and the stop
// button stays enabled.
bool SPI_FLASH::Started(const QString &refusal)
{
    if (!refusal.isEmpty()) {
        Refuse(refusal);
        return false;
    }
    EnableButtons(false);
    rate_label->clear();
    rate_timer->start();
    return true;
}

// Every job ends here, so a close put off in done happens only after the engine has finished.
void SPI_FLASH::Finished()
{
    rate_timer->stop();
    rate_label->clear();
    EnableButtons(true);
    if (close_result >= 0)
        done(close_result);
}

void SPI_FLASH::EnableButtons(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{read_id_button, read_button, write_button, erase_all_button,
                                                       erase_block_button, erase_sector_button, burn_button,
                                                       write_address_button, choose_button})
        w->setEnabled(enabled);
}

void SPI_FLASH::ShowProgress(int value, int maximum)
{
    // The range is reset on each update, so the engine can change the maximum from one phase to
    // the next.
    progress_bar->setRange(0, maximum);
    progress_bar->setValue(value);
}

void SPI_FLASH::ShowRate()
{
    // The rate is worked out from the bytes done in the current phase, its total, and the time
    // since the phase began.
    rate_label->setText(RateText(engine.phase_done, engine.phase_total, engine.now() - engine.phase_started));
}

void SPI_FLASH::ReadID()
{
    engine.rcvClass = rcvClass;
    Started(engine.ReadID());
}

void SPI_FLASH::ReadOut()
{
    engine.rcvClass = rcvClass;
    if (Started(engine.ReadOut(Field(address_edit), Field(length_edit))))
        data_edit->clear();
}

void SPI_FLASH::WriteIn()
{
    engine.rcvClass = rcvClass;
    // This handler checks the link itself, because it checks and pads the data before the engine
    // is called.
    if (!rcvClass || !rcvClass->flag(step_spiflash).load())
        return Refuse(QStringLiteral("设备未打开!"));
    const qint64 length = Field(length_edit);
    if (length <= 0)
        return Refuse(QStringLiteral("写入的数据长度不能设置为0!"));
    const QString text = data_edit->toPlainText();
    if (!IsRightHex(text))
        return Refuse(QStringLiteral("数据格式有误!"));
    // The hex text becomes raw bytes; an area holding only blanks gives an empty array and is
    // refused.
    QByteArray data = HexStr2Str(text).toLatin1();
    if (data.isEmpty())
        return Refuse(QStringLiteral("待写入的数据为空!"));
    // The data is cut or padded with 0xFF to the length field; for example, length 4 with bytes 01
    // 02 gives 01 02 FF FF.
    data = data.left(int(length));
    data.append(QByteArray(int(length) - data.size(), '\xFF'));
    Started(engine.Write(SpiFlashEngine::WriteJob, Field(address_edit), data, false));
}

void SPI_FLASH::EraseAll()
{
    engine.rcvClass = rcvClass;
    Started(engine.Erase(SpiFlashEngine::ChipEraseJob, 0));
}

void SPI_FLASH::EraseBlock()
{
    engine.rcvClass = rcvClass;
    Started(engine.Erase(SpiFlashEngine::BlockEraseJob, Field(address_edit)));
}

void SPI_FLASH::EraseSector()
{
    engine.rcvClass = rcvClass;
    Started(engine.Erase(SpiFlashEngine::SectorEraseJob, Field(address_edit)));
}

void SPI_FLASH::StopCommand()
{
    engine.Stop();
}

void SPI_FLASH::ChooseIndex()
{
    // The index is clamped to 0 or 1, so only the first two index spaces can be chosen.
    index_space = indexSpaces[qBound(0, index_box->currentIndex(), 1)].bytes;
}

void SPI_FLASH::ChooseFiles()
{
    // The dialog opens in the folder last used for flash images and remembers the folder of the
    // first file picked.
    const QStringList paths = Prompts::instance().openFileNames(this, QStringLiteral("选择文件"),
                                                                lastfolder::Folder(FileKind::FlashImage), QString());
    if (paths.isEmpty())
        return;
    lastfolder::Remember(FileKind::FlashImage, paths.first());
    // Every message from the choice is shown, even when the choice is rejected; a rejected choice
    // leaves the earlier files and list as they were.
    const FileChoice choice = spiflash::ChooseFiles(paths, index_space);
    for (const QString &text : choice.messages)
        Prompts::instance().message(QMessageBox::Information, "提示", text, this);
    if (!choice.accepted)
        return;
    files = choice.image;
    file_list->setPlainText(files.lines.join(QLatin1Char('\n')));
}

void SPI_FLASH::BurnAll()
{
    engine.rcvClass = rcvClass;
    // A verify shows what it read back, in place of what the area held.
    if (Started(engine.Burn(files, verify_box->isChecked())) && verify_box->isChecked())
        data_edit->clear();
}

void SPI_FLASH::WriteAddress()
{
    engine.rcvClass = rcvClass;
    // The missing-file refusal is shown only while the link is open; otherwise the engine's own
    // refusal is shown.
    if (files.isEmpty() && rcvClass && rcvClass->flag(step_spiflash).load())
        return Refuse(QStringLiteral("请先选择文件!"));
    // The data area is cleared only when a verify will fill it with what is read back.
    if (Started(engine.Write(SpiFlashEngine::WriteAtJob, Field(address_edit), files.data, verify_box->isChecked())) &&
        verify_box->isChecked())
        data_edit->clear();
}

// Closing stops the job as "结束指令" does. A job that is writing back the bytes it kept from the
// erased units is waited for, unless the user would rather lose them: the window then closes
// once they are back.
void SPI_FLASH::done(int result)
{
    // The job stops first; a close during the restore waits only if the user answers Yes, and
    // Finished then closes the window.
    engine.Stop();
    if (engine.restoring() &&
        Prompts::instance().question(QStringLiteral("提示"),
                                     QStringLiteral("正在写回擦除区内原有的数据,现在关闭将丢失这些数据。\n"
                                                    "是否等待写回完成后自动关闭窗口?"),
                                     QMessageBox::Yes | QMessageBox::No, this) == QMessageBox::Yes) {
        close_result = result;
        return;
    }
    close_result = -1;
    // With no wait, whatever the engine still holds is given up before the window closes.
    engine.Abandon();
    BusDialog::done(result);
}
