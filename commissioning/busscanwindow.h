#pragma once

#include "busscanner.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class RequestEngine;

// 扫描总线: asks every station of a range on the open port for its hardware
// number and lists the modules that answered, and apart those that answered
// oddly. The scan goes through the engine: the form keeps working meanwhile.
class BusScanWindow : public QWidget
{
    Q_OBJECT

public:
    // Takes a found station into the form's 地址.
    using StationTaker = std::function<void(std::int32_t station)>;

    explicit BusScanWindow(RequestEngine *engine, QWidget *parent = nullptr);
    ~BusScanWindow() override;

    void SetStationTaker(StationTaker taker) { m_StationTaker = std::move(taker); }

    // What 开始扫描 and 取消 do. False, and nothing asked, for a range whose
    // first station is above its last, or while a scan runs.
    bool StartScan();
    void CancelScan();
    bool Running() const { return m_Scanner->Running(); }
    // The modules the last scan found so far, in station order.
    const std::vector<BusStation> &FoundStations() const { return m_Scanner->Result().Found; }
    QString StatusText() const;

    QSpinBox *fromBox = nullptr;
    QSpinBox *toBox = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QTableWidget *foundTable = nullptr;
    QTableWidget *oddTable = nullptr;
    QLabel *statusLabel = nullptr;

signals:
    // A scan ended: every station asked, cancelled or the port closed.
    void ScanEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    QWidget *BuildRangeRow();
    QTableWidget *BuildTable(const char *name, const QString &secondHeading);

    void Scanner_Progress(std::int32_t station, int found);
    void Scanner_Finished(const BusScanResult &result);
    void ShowResult(const BusScanResult &result);
    void FoundTable_DoubleClicked(int row);
    void UpdateButtons();

    BusScanner *m_Scanner;
    StationTaker m_StationTaker;
    std::int32_t m_First = BusScanner::FirstStation;
    // The station asked last (or next, before the first has ended).
    std::int32_t m_Asked = BusScanner::FirstStation;
};
