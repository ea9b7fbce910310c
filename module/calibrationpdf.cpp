/*
 * Builds the printed calibration record as one HTML string from a run's outcome, its settings and
 * the names the user typed. Html() turns each channel into a table row through channelRow(), with
 * identity lines above the table and the verdict from summary() below it. Text is looked up in one
 * translation context, and values are escaped where they enter a tag. Number formatting comes from
 * CalibrationRecord, so that the printed figures agree with the CSV.
 */
#include "calibrationpdf.h"

#include "isotime.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

using State = CalibrationChannel::State;
using R = CalibrationRecord;

// A spread is the difference of two readings in whole tenths, so one decimal shows it exactly; a
// mean can fall between tenths and takes the default two.
constexpr int SpreadDecimals = 1;

// The order is that of the twelve cells in channelRow(): a column added here needs its cell there.
// Spread and error stand twice, first for the as-found reading, then for the as-left one.
constexpr std::array ColumnNames{
    QT_TRANSLATE_NOOP("CalibrationPdf", "通道"),      QT_TRANSLATE_NOOP("CalibrationPdf", "输入类型"),  QT_TRANSLATE_NOOP("CalibrationPdf", "参考 °C"),   QT_TRANSLATE_NOOP("CalibrationPdf", "校准前 °C"),
    QT_TRANSLATE_NOOP("CalibrationPdf", "波动 °C"),   QT_TRANSLATE_NOOP("CalibrationPdf", "误差 °C"),   QT_TRANSLATE_NOOP("CalibrationPdf", "原偏移 °C"), QT_TRANSLATE_NOOP("CalibrationPdf", "新偏移 °C"),
    QT_TRANSLATE_NOOP("CalibrationPdf", "校准后 °C"), QT_TRANSLATE_NOOP("CalibrationPdf", "波动 °C"),   QT_TRANSLATE_NOOP("CalibrationPdf", "误差 °C"),   QT_TRANSLATE_NOOP("CalibrationPdf", "结果"),
};

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing and
// returns the source text.
QString translated(const char *source)
{
    return QCoreApplication::translate("CalibrationPdf", source);
}

// Escaping here lets callers pass plain text: a reason with a < in it prints as typed and opens no
// tag.
QString cell(const QString &content)
{
    return QStringLiteral("<td>%1</td>").arg(content.toHtmlEscaped());
}

QString headerRow()
{
    QString row;
    for (const char *name : ColumnNames)
        row += QStringLiteral("<th>%1</th>").arg(translated(name).toHtmlEscaped());
    return QStringLiteral("<tr>%1</tr>").arg(row);
}

QString resultText(const CalibrationChannel &channel)
{
    const QString state = CalibrationChannel::StateText(channel.Status);
    return channel.Reason.isEmpty() ? state : state + QStringLiteral(": ") + channel.Reason;
}

QString mean(const std::optional<StableReading> &reading)
{
    return R::Degrees(reading ? std::optional<double>(reading->Mean) : std::nullopt);
}

QString spread(const std::optional<StableReading> &reading)
{
    return R::Degrees(reading ? std::optional<double>(reading->Spread) : std::nullopt, SpreadDecimals);
}

QString channelRow(const CalibrationChannel &c)
{
    // A computed offset the module does not hold is marked, and explained
    // under the table.
    const bool notHeld = !c.OffsetWritten && c.OffsetAfter != c.OffsetBefore;
    // With 5 tenths before, 8 computed and nothing written, the cell reads "0.8 *"; with
    // OffsetWritten set it reads "0.8".
    const QString newOffset = R::OffsetDegrees(c.OffsetAfter) + (notHeld ? QStringLiteral(" *") : QString());
    return QStringLiteral("<tr>") + cell(QStringLiteral("CH%1").arg(c.Channel)) + cell(R::InputTypeText(c.InputType))
           + cell(R::Degrees(c.Reference)) + cell(mean(c.AsFound)) + cell(spread(c.AsFound))
           + cell(R::Degrees(c.AsFoundError())) + cell(R::OffsetDegrees(c.OffsetBefore)) + cell(newOffset)
           + cell(mean(c.AsLeft)) + cell(spread(c.AsLeft)) + cell(R::Degrees(c.AsLeftError())) + cell(resultText(c))
           + QStringLiteral("</tr>");
}

QString identityLine(const char *label, const QString &value)
{
    return QStringLiteral("<p><b>%1</b> %2</p>").arg(translated(label).toHtmlEscaped(), value.toHtmlEscaped());
}

// Whatever did not pass counts as failed: four channels with three passed give 3 and 1, whether
// the fourth was out of tolerance or cancelled.
QString summary(const CalibrationRun::Outcome &outcome)
{
    const auto passed = std::count_if(outcome.Channels.begin(), outcome.Channels.end(),
                                      [](const CalibrationChannel &c) { return c.Status == State::Passed; });
    const auto total = static_cast<qsizetype>(outcome.Channels.size());
    QString sentence = translated(QT_TRANSLATE_NOOP("CalibrationPdf", "%1 个通道合格, %2 个不合格。")).arg(passed).arg(total - passed);
    // A declined write leaves channels at NotWritten, which the count would call failed, so this
    // sentence replaces it; the one for a cancel is added after the count.
    if (outcome.End == CalibrationRun::Outcome::Ending::MeasuredOnly)
        sentence = translated(QT_TRANSLATE_NOOP("CalibrationPdf", "仅测量: 偏移值未写入。"));
    if (outcome.End == CalibrationRun::Outcome::Ending::Cancelled)
        sentence += QLatin1Char(' ') + translated(QT_TRANSLATE_NOOP("CalibrationPdf", "校准被取消。"));
    return QStringLiteral("<p><b>%1</b></p>").arg(sentence.toHtmlEscaped());
}

} // namespace

QString CalibrationPdf::Title()
{
    return translated(QT_TRANSLATE_NOOP("CalibrationPdf", "HTX7520 校准记录"));
}

QString CalibrationPdf::Html(const CalibrationRun::Outcome &outcome, const CalibrationSettings &settings,
                             const CalibrationWitness &witness)
{
    QString rows;
    for (const CalibrationChannel &channel : outcome.Channels)
        rows += channelRow(channel);
    // An unread hardware number prints as a question mark; the CSV leaves that cell empty.
    const QString hardware = outcome.HardwareNumber ? QString::number(*outcome.HardwareNumber) : QStringLiteral("?");
    const QString rules = translated(QT_TRANSLATE_NOOP("CalibrationPdf", "最近 %1 个读数相差不超过 %2 °C; 容差 ±%3 °C"))
                              .arg(settings.Samples)
                              .arg(R::Degrees(settings.Band), R::Degrees(settings.Tolerance));
    return QStringLiteral("<html><body><h1>%1</h1>").arg(Title().toHtmlEscaped())
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "硬件编号:"), hardware)
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "站地址:"), QString::number(outcome.Station))
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "日期:"), IsoTime::Text(outcome.Started, IsoTime::Precision::Seconds))
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "校准人员:"), witness.Technician)
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "参考仪器:"), witness.Instrument)
           + identityLine(QT_TRANSLATE_NOOP("CalibrationPdf", "稳定判据:"), rules)
           + QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">%1%2</table>").arg(headerRow(), rows)
           + QStringLiteral("<p>%1</p>").arg(translated(QT_TRANSLATE_NOOP("CalibrationPdf", "* 未写入模块。")).toHtmlEscaped())
           + summary(outcome)
           + QStringLiteral("</body></html>");
}
