#pragma once

#include "chartexport.h"
#include "readingslimits.h"
#include "readingslog.h"
#include "stationgroups.h"

#include <QSize>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// CSV log. Several stations of one line are read in turn, each shown as a
// group. The form's own requests take their turn on the line meanwhile. The
// same window shows a saved log again, read-only.
class ReadingsWindow : public QWidget
{
    Q_OBJECT

public:
    // The station to read, from wherever the user names it; none when what
    // is there is not a station address.
    using StationSource = std::function<std::optional<std::int32_t>()>;

    // The stations a bus scan found, for 扫描到的站.
    using ScannedStations = std::function<std::vector<std::int32_t>()>;

    explicit ReadingsWindow(RequestEngine *engine, QWidget *parent = nullptr);
    ~ReadingsWindow() override;

    void SetStationSource(StationSource source) { m_StationSource = std::move(source); }
    void SetScannedStations(ScannedStations source) { m_ScannedStations = std::move(source); }

    // Shows a saved log, read-only: no readings are taken in this window.
    // False with the reason shown (ProblemText) when the file is refused; a
    // reading called off shows the rows read so far.
    bool OpenSavedLog(const QString &path);
    bool ReadOnly() const { return m_ReadOnly; }
    const StationGroups &Groups() const { return m_Groups; }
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
    QLineEdit *stationsEdit = nullptr;
    QPushButton *scanStationsButton = nullptr;

signals:
    // A station's sample as the window took it, for whoever shows it too.
    void SampleShown(const ReadingsSample &sample);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    QWidget *BuildControls();
    QWidget *BuildLogRow();
    QWidget *BuildStationsRow();
    void BuildValueTable();
    void FillValueTable();
    void ShowReadOnly(const QString &path);
    std::optional<std::vector<std::int32_t>> StationsToRead();
    QWidget *BuildChartSide();
    QWidget *BuildTableSide();
    void ConnectControls();

    void Sampler_Started(std::optional<std::int32_t> hardwareNumber);
    void Sampler_SampleTaken(const ReadingsSample &sample);
    void Sampler_RoundTaken();
    // The round's samples drawn, and their statistics due.
    void ShowRound();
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
    void TakeSample(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber);
    int GroupFor(const ReadingsSample &sample, std::optional<std::int32_t> hardwareNumber);
    void UpdateGroupStations();
    void ShowLatest();
    void ShowLatest(int group);
    void ShowValues(int group, const std::array<QString, ReadingsSample::ValueCount> &texts,
                    const ReadingsLimits::Crossings &crossings);
    void ShowSpan();
    void SaveSettings() const;
    bool Confirmed(const QString &question);
    void NoteGap();
    ChartExport::Sources ExportSources() const;
    void StatisticsDue();
    void RefreshStatistics();
    void ShowProblem(const QString &text);
    void UpdateButtons();
    void UpdateStatus();

    ReadingsSampler *m_Sampler = nullptr;
    ReadingsChart *m_Chart = nullptr;
    ChartCursor *m_Cursor = nullptr;
    ChartLimits *m_Limits = nullptr;
    SettingsSource m_SettingsSource;
    Confirmation m_Confirm;
    QSize m_ExportSize;
    QTimer *m_StatisticsTimer = nullptr;
    StationGroups m_Groups;
    ReadingsLog m_Log;
    ReadingsLog::OpenMode m_LogMode = ReadingsLog::OpenMode::Append;
    StationSource m_StationSource;
    ScannedStations m_ScannedStations;
    std::vector<std::int32_t> m_Stations;
    bool m_ReadOnly = false;
    std::size_t m_SampleCount = 0;
    bool m_KeepingUp = true;
    bool m_PortLost = false;
};
