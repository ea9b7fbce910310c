#pragma once

#include "calibrationrecord.h"
#include "calibrationrun.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ReadingsChart;
class RequestEngine;

// 校准: a single-point calibration of the module at a station, as the module
// layer's CalibrationRun does it. The user chooses the channels, the
// reference of each, the stability band, the samples and the tolerance; the
// table follows each channel's state and values, the chart its readings; the
// computed offsets are shown beside the current ones and nothing is written
// until 写入偏移值; the record is saved as CSV and printed as PDF.
class CalibrationWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ChannelCount = ReadingsSample::ChannelCount;

    explicit CalibrationWindow(RequestEngine *engine, QWidget *parent = nullptr);
    ~CalibrationWindow() override;

    // The station the window starts at (the form's 地址).
    void SetStation(std::int32_t station);
    // The settings as the controls give them.
    CalibrationSettings Settings() const;
    CalibrationWitness Witness() const;

    // What the buttons do. StartCalibration is false, and nothing sent, while
    // a run is under way.
    bool StartCalibration();
    void WriteOffsets();
    void DeclineOffsets();
    void CancelCalibration();
    // The record of the last run, to a file; false with the reason in the
    // status line.
    bool SaveRecord(const QString &path);
    bool SavePdf(const QString &path);
    bool Running() const { return m_Run->Running(); }
    QString StatusText() const;
    const CalibrationRun::Outcome &Outcome() const { return m_Run->Current(); }

    QSpinBox *stationBox = nullptr;
    QDoubleSpinBox *referenceBox = nullptr;
    QSpinBox *samplesBox = nullptr;
    QDoubleSpinBox *bandBox = nullptr;
    QDoubleSpinBox *toleranceBox = nullptr;
    QSpinBox *waitBox = nullptr;
    QLineEdit *technicianEdit = nullptr;
    QLineEdit *instrumentEdit = nullptr;
    std::array<QCheckBox *, ChannelCount> channelChecks{};
    std::array<QDoubleSpinBox *, ChannelCount> referenceBoxes{};
    QTableWidget *channelTable = nullptr;
    ReadingsChart *chart = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *writeButton = nullptr;
    QPushButton *declineButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *saveRecordButton = nullptr;
    QPushButton *savePdfButton = nullptr;
    QLabel *statusLabel = nullptr;

signals:
    // The computed offsets wait for 写入偏移值 or 不写入.
    void OffsetsComputed();
    // A run ended, however.
    void CalibrationEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    QWidget *BuildSettingsPanel();
    QWidget *BuildTable();
    QWidget *BuildButtonRow();
    void ReferenceForAll(double reference);

    void Run_ChannelChanged(const CalibrationChannel &channel);
    void Run_SampleTaken(const ReadingsSample &sample);
    void Run_Progress(int done, int total);
    void Run_ConfirmationRequested(const std::vector<CalibrationChannel> &channels);
    void Run_Finished(const CalibrationRun::Outcome &outcome);
    void ShowChannel(const CalibrationChannel &channel);
    void AskForRecordFile();
    void AskForPdfFile();
    void SetStatus(const QString &text);
    void UpdateControls();

    CalibrationRun *m_Run;
    bool m_HasOutcome = false;
    // The settings of the last run, for its record.
    CalibrationSettings m_RunSettings;
};
