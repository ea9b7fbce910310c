#include "calibrationpdf.h"

#include "isotime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>

namespace {

using State = CalibrationChannel::State;

// Print resolution: fine enough for a table of small type.
constexpr int Resolution = 300;
constexpr qreal MarginMillimetres = 15;

QString tr(const char *text)
{
    return QCoreApplication::translate("CalibrationPdf", text);
}

QString cell(const QString &text)
{
    return QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped());
}

QString headerRow()
{
    const QStringList names{tr("通道"),       tr("输入类型"),   tr("参考 °C"),   tr("校准前 °C"), tr("波动 °C"),
                            tr("误差 °C"),    tr("原偏移 °C"),  tr("新偏移 °C"), tr("校准后 °C"), tr("波动 °C"),
                            tr("误差 °C"),    tr("结果")};
    QString row;
    for (const QString &name : names)
        row += QStringLiteral("<th>%1</th>").arg(name.toHtmlEscaped());
    return QStringLiteral("<tr>%1</tr>").arg(row);
}

QString resultText(const CalibrationChannel &channel)
{
    const QString state = CalibrationChannel::StateText(channel.Status);
    return channel.Reason.isEmpty() ? state : state + QStringLiteral(": ") + channel.Reason;
}

QString channelRow(const CalibrationChannel &c)
{
    using R = CalibrationRecord;
    const auto spread = [](const std::optional<StableReading> &r) {
        return R::Degrees(r ? std::optional<double>(r->Spread) : std::nullopt, 1);
    };
    const auto mean = [](const std::optional<StableReading> &r) {
        return R::Degrees(r ? std::optional<double>(r->Mean) : std::nullopt);
    };
    const QString newOffset = R::OffsetDegrees(c.OffsetAfter) + (c.OffsetWritten ? QString() : QStringLiteral(" *"));
    return QStringLiteral("<tr>")
           + cell(QStringLiteral("CH%1").arg(c.Channel)) + cell(R::InputTypeText(c.InputType))
           + cell(R::Degrees(c.Reference)) + cell(mean(c.AsFound)) + cell(spread(c.AsFound))
           + cell(R::Degrees(c.AsFoundError())) + cell(R::OffsetDegrees(c.OffsetBefore)) + cell(newOffset)
           + cell(mean(c.AsLeft)) + cell(spread(c.AsLeft)) + cell(R::Degrees(c.AsLeftError()))
           + cell(resultText(c)) + QStringLiteral("</tr>");
}

QString identityLine(const QString &label, const QString &value)
{
    return QStringLiteral("<p><b>%1</b> %2</p>").arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

QString summary(const CalibrationRun::Outcome &outcome)
{
    const auto passed = std::count_if(outcome.Channels.begin(), outcome.Channels.end(),
                                      [](const CalibrationChannel &c) { return c.Status == State::Passed; });
    const auto total = static_cast<qsizetype>(outcome.Channels.size());
    QString text = tr("%1 个通道合格, %2 个不合格。").arg(passed).arg(total - passed);
    if (outcome.End == CalibrationRun::Outcome::Ending::MeasuredOnly)
        text = tr("仅测量: 偏移值未写入。");
    if (outcome.End == CalibrationRun::Outcome::Ending::Cancelled)
        text += QLatin1Char(' ') + tr("校准被取消。");
    return QStringLiteral("<p><b>%1</b></p>").arg(text.toHtmlEscaped());
}

} // namespace

QString CalibrationPdf::Html(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
                             const CalibrationWitness &witness)
{
    QString rows;
    for (const CalibrationChannel &channel : outcome.Channels)
        rows += channelRow(channel);
    const QString hardware = outcome.HardwareNumber ? QString::number(*outcome.HardwareNumber) : QStringLiteral("?");
    return QStringLiteral("<html><body>")
           + QStringLiteral("<h1>%1</h1>").arg(tr("HTX7520 校准记录").toHtmlEscaped())
           + identityLine(tr("硬件编号:"), hardware)
           + identityLine(tr("站地址:"), QString::number(outcome.Station))
           + identityLine(tr("日期:"), IsoTime::Text(outcome.Started, IsoTime::Precision::Seconds))
           + identityLine(tr("校准人员:"), witness.Technician)
           + identityLine(tr("参考仪器:"), witness.Instrument)
           + identityLine(tr("稳定判据:"), tr("最近 %1 个读数相差不超过 %2 °C; 容差 ±%3 °C")
                                                .arg(settings.Samples)
                                                .arg(CalibrationRecord::Degrees(settings.Band),
                                                     CalibrationRecord::Degrees(settings.Tolerance)))
           + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">%1%2</table>").arg(headerRow(), rows)
           + QStringLiteral("<p>%1</p>").arg(tr("* 未写入模块。").toHtmlEscaped()) + summary(outcome)
           + QStringLiteral("</body></html>");
}

bool CalibrationPdf::Write(const QString &path, const CalibrationRun::Outcome &outcome,
                           const CalibrationSettings &settings, const CalibrationWitness &witness, QString *error)
{
    // The writer says nothing when it cannot open its file: opened here
    // first, so that the user hears why.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = tr("无法写入 PDF 文件 %1: %2。").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
                              QPageLayout::Millimeter);
        writer.setResolution(Resolution);
        writer.setTitle(tr("HTX7520 校准记录"));
        writer.setCreator(QCoreApplication::applicationName());
        QTextDocument document;
        document.setHtml(Html(outcome, settings, witness));
        document.print(&writer);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *error = tr("无法写入 PDF 文件 %1: %2。").arg(QDir::toNativeSeparators(path), file.errorString());
        file.close();
        file.remove();
        return false;
    }
    return true;
}
