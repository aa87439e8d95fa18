#include "instruments/streampage.h"

#include "support/lastfolder.h"
#include "support/prompts.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

const char *const StreamCloseLines[3] = {"?M OSC CHANNEL CLOSE \r\n", "?M LOGIC CHANNELCLOSE \r\n",
                                         "?M SENSOR SAMPRD1 CLOSE \r\n"};

StreamPage::StreamPage(const Kind &kind, QWidget *parent) : ModulePage(parent), kind(kind)
{
    time_paint = new QTimer(this);
    time_paint->setInterval(PaintInterval);
    connect(time_paint, &QTimer::timeout, this, &StreamPage::PaintData);
}

void StreamPage::start_init()
{
    button1->setEnabled(true);
}

void StreamPage::init_states()
{
    button1->setEnabled(false);
    button1->setText(QStringLiteral("开始"));
    channel_group->setEnabled(true);
    is_open = 0;
    is_paint_over = 0;
}

void StreamPage::OpenSet()
{
    button1->setText(QStringLiteral("停止"));
    channel_group->setEnabled(false);
    time_paint->start();
}

void StreamPage::CloseSet()
{
    // Reports that came before the closing reply are still drawn.
    PaintData();
    time_paint->stop();
    is_paint_over = 0;
    button1->setText(QStringLiteral("开始"));
    channel_group->setEnabled(true);
}

void StreamPage::CloseRunning()
{
    if (button1->text() == QStringLiteral("停止"))
        Toggle();
}

void StreamPage::DealData(const Report &report)
{
    RcvData *link = rcvClass;
    if (!link)
        return;
    std::atomic<int> &flag = link->flag(kind.flag);
    if (report.isOverTime()) {
        flag = 0;
        EndFailedStart();
        CloseSet();
        return;
    }
    const QString error = ReplyError(report);
    if (!error.isEmpty()) {
        flag = 0;
        EndFailedStart();
        CloseSet();
        link->MessageBoxShow(error, RcvData::Information);
        return;
    }
    if (flag.load() != 1)
        return;
    if (report.startsWith("!M")) {
        if (is_open == 0) {
            flag = 0;
            CloseSet();
            emit signal(QString::fromUtf8(kind.closed_text));
        } else {
            OpenSet();
            is_paint_over = 1;
            emit signal(QString::fromUtf8(kind.opened_text));
        }
    } else if (report.startsWith("?D")) {
        frames.append(report);
    }
}

void StreamPage::StartStream(const QByteArray &line)
{
    frames.clear();
    rcvClass->flag(kind.flag) = 1;
    is_open = 1;
    Send(line);
}

void StreamPage::StopStream()
{
    is_open = 0;
    Send(kind.close_line);
}

void StreamPage::EndFailedStart()
{
    if (is_open == 1 && button1->text() == QStringLiteral("开始"))
        Send(kind.close_line);
    is_open = 0;
}

void StreamPage::PaintData()
{
    if (frames.isEmpty() || is_paint_over != 1)
        return;
    is_paint_over = 0;
    const QList<Report> taken = std::move(frames);
    frames.clear();
    Decode(taken);
    is_paint_over = 1;
}

QString StreamPage::ExportPath(const QString &title, const QString &filter, const QString &suffix)
{
    QString path = Prompts::instance().saveFileName(this, title, lastfolder::Folder(FileKind::Export), filter);
    lastfolder::Remember(FileKind::Export, path);
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    path += QLatin1Char('.') + suffix;
    if (QFileInfo::exists(path) &&
        Prompts::instance().question(QStringLiteral("提示"),
                                     QStringLiteral("%1 已存在，是否替换?").arg(QFileInfo(path).fileName()),
                                     QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
        return QString();
    return path;
}

void StreamPage::WriteExport(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Prompts::instance().message(QMessageBox::Warning, QStringLiteral("提示"),
                                    QStringLiteral("文件保存失败: %1").arg(file.errorString()), this);
}
