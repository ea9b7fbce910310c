#pragma once

#include "readingshistory.h"
#include "readingslimits.h"
#include "readingslog.h"

#include <QSize>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ChartAxisBar;
class ChartCursor;
class ChartLimits;
class MarkerPanel;
class QCheckBox;
class QSettings;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class ReadingsChart;
class ReadingsSampler;
class RequestEngine;

// 连续采集: the ten channels and the cold junction, read at an interval
// through the request engine, on a chart with each value's latest reading
// and its minimum, maximum and mean over the span shown, and, when asked, a
// CSV log. The form's own requests take their turn on the line meanwhile.
class ReadingsWindow : public QWidget
{
    Q_OBJECT

public:
    // The station to read, from wherever the user names it; none when what
    // is there is not a station address.
    using StationSource = std::function<std::optional<std::int32_t>()>;

    explicit ReadingsWindow(RequestEngine *engine, QWidget *parent = nullptr);
    ~ReadingsWindow() override;

    void SetStationSource(StationSource source) { m_StationSource = std::move(source); }
    // Where the window keeps its settings (the limits); read at once.
    using SettingsSource = std::function<std::unique_ptr<QSettings>()>;
    void SetSettingsSource(SettingsSource source);
    // Asked before what cannot be undone; true to go on. A message box
    // unless set (tests answer themselves).
    using Confirmation = std::function<bool(const QString &question)>;
    void SetConfirmation(Confirmation confirm) { m_Confirm = std::move(confirm); }
    void SetInterval(std::chrono::milliseconds interval);
    // The log file for the next start; its mode as the user agreed.
    void SetLogFile(const QString &path, ReadingsLog::OpenMode mode);

    // What 开始 and 暂停 do.
    void Start();
    void Pause();
    bool Running() const;
    // The port went away by itself (unplugged, connection broken): readings
    // that end now say so, not that the user closed it.
    void NotePortLost() { m_PortLost = true; }

    ReadingsChart *Chart() const { return m_Chart; }
    ChartCursor *Cursor() const { return m_Cursor; }
    ChartLimits *Limits() const { return m_Limits; }
    void SetLimits(const ReadingsLimits &limits);
    ReadingsSampler *Sampler() const { return m_Sampler; }
    // The latest sample's line and the last problem, as shown.
    QString StatusText() const;
    QString ProblemText() const;

    QDoubleSpinBox *intervalSeconds = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *pauseButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *limitsButton = nullptr;
    QCheckBox *followBox = nullptr;
    QCheckBox *quietBox = nullptr;
    QCheckBox *logBox = nullptr;
    QLineEdit *logPath = nullptr;
    QPushButton *chooseLogButton = nullptr;
    QTableWidget *valueTable = nullptr;
    QLabel *spanLabel = nullptr;
    ChartAxisBar *axisBar = nullptr;
    MarkerPanel *markerPanel = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *problemLabel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    QWidget *BuildControls();
    QWidget *BuildLogRow();
    void BuildValueTable();
    QWidget *BuildChartSide();
    QWidget *BuildTableSide();
    void ConnectControls();

    void Sampler_Started(std::optional<std::int32_t> hardwareNumber);
    void Sampler_SampleTaken(const ReadingsSample &sample);
    void Sampler_Stopped(RequestError reason);
    void Sampler_PaceChanged(bool keepingUp);
    void Export_Click();
    void ExportPicture(const QString &path);
    void Limits_Click();
    void Cursor_Moved(const QDateTime &time);
    void ShowMarkers();
    void ChooseLog_Click();
    void LogBox_Toggled(bool checked);
    void ValueTable_Changed(int row, int column);
    void Clear_Click();

    bool OpenLog();
    void WriteLog(const ReadingsSample &sample);
    void ShowLatest();
    void ShowValues(const std::array<QString, ReadingsSample::ValueCount> &texts,
                    const ReadingsLimits::Crossings &crossings);
    void ShowSpan();
    void SaveSettings() const;
    bool Confirmed(const QString &question);
    void NoteGap();
    void StatisticsDue();
    void RefreshStatistics();
    void ShowProblem(const QString &text);
    void UpdateButtons();
    void UpdateStatus();

    ReadingsSampler *m_Sampler = nullptr;
    ReadingsChart *m_Chart = nullptr;
    ChartCursor *m_Cursor = nullptr;
    ChartLimits *m_Limits = nullptr;
    std::optional<ReadingsSample> m_Latest;
    SettingsSource m_SettingsSource;
    Confirmation m_Confirm;
    QSize m_ExportSize;
    QTimer *m_StatisticsTimer = nullptr;
    ReadingsHistory m_History;
    ReadingsLog m_Log;
    ReadingsLog::OpenMode m_LogMode = ReadingsLog::OpenMode::Append;
    StationSource m_StationSource;
    std::optional<std::int32_t> m_HardwareNumber;
    std::int32_t m_Station = 0;
    std::size_t m_SampleCount = 0;
    bool m_KeepingUp = true;
    bool m_PortLost = false;
};
