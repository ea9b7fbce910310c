#pragma once

#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <functional>

class QGroupBox;
class QLabel;
class QTimer;

// The borderless start-up screen: shows the product picture and the legal
// notice, opens the main window on its fifteenth tick and closes itself on its
// twentieth. A click on its face closes it at once.
class frmSplash : public QWidget
{
    Q_OBJECT

public:
    // Builds the main window on the fifteenth tick. The window owns itself
    // from then on (it is shown, not parented to the splash).
    using MainWindowFactory = std::function<QWidget *()>;

    static constexpr int FormWidth = 801;
    static constexpr int FormHeight = 712;
    static constexpr std::chrono::milliseconds TickInterval{100};
    static constexpr int MainWindowTick = 15;
    static constexpr int CloseTick = 20;

    explicit frmSplash(MainWindowFactory createMainWindow, QWidget *parent = nullptr);

    QTimer *Timer1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *labURL = nullptr;

    int SplashTicks() const { return m_SplashTicks; }

    // One tick of Timer1; tests call it to drive the splash without real time.
    void Timer1_Timer();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void BuildControls();
    void Form_Load();
    void Form_Activate();
    void Form_Click();
    void labURL_Click();
    void labURL_MouseMove();
    void Frame1_MouseMove();
    bool IsClickOn(QWidget *control, QEvent *e) const;

    MainWindowFactory m_CreateMainWindow;
    QPixmap m_Picture;
    int m_SplashTicks = 0;
};
