#include "frmsplash.h"

#include "appinfo.h"
#include "modopenfile.h"
#include "module1.h"
#include "songfont.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace {

const QString PicturePath = QStringLiteral(":/app/splash.png");
QString Frame1Caption()
{
    return frmSplash::tr("版权信息");
}

QString LegalNotice()
{
    return frmSplash::tr("版权所有 (C) HTX7520 调试软件，保留所有权利。未经许可，不得复制或传播。");
}

constexpr double LabelPointSize = 9;

constexpr QRect Frame1Geometry{0, 642, 802, 67};
constexpr QRect Label1Geometry{9, 18, 484, 19};
constexpr QPoint LabUrlPosition{346, 36};

const QColor LinkHoverColour = Qt::blue;
const QColor LinkIdleColour = Qt::black;

void SetTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// A splash window is neither in the task bar nor framed. Qt takes such
// windows out of the "last window closed" rule; the splash must stay in it,
// or a click before the main window appears would leave a program with no
// window running on.
frmSplash::frmSplash(MainWindowFactory createMainWindow, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_CreateMainWindow(std::move(createMainWindow))
    , m_Picture(PicturePath)
{
    setAttribute(Qt::WA_QuitOnClose, true);
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(FormWidth, FormHeight);
    BuildControls();
    Form_Load();
}

void frmSplash::BuildControls()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickInterval);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    Frame1 = new QGroupBox(Frame1Caption(), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Frame1Geometry);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Label1Geometry);
    Label1->setFont(SongFont::Font(LabelPointSize));
    Label1->installEventFilter(this);

    labURL = new QLabel(AppInfo::MakerWebLink, Frame1);
    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setFont(SongFont::Font(LabelPointSize));
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->move(LabUrlPosition);
    labURL->adjustSize();
    labURL->setCursor(Qt::PointingHandCursor);
    labURL->setMouseTracking(true);
    labURL->installEventFilter(this);
}

void frmSplash::Form_Load()
{
    Label1->setText(LegalNotice());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// The timer runs only until the main window has been opened; activating the
// splash after that stops it, and the splash waits for a click.
void frmSplash::Form_Activate()
{
    if (!Module1::SplashActive) {
        Timer1->stop();
        return;
    }
    if (!Timer1->isActive())
        Timer1->start();
}

void frmSplash::Timer1_Timer()
{
    ++m_SplashTicks;
    if (m_SplashTicks == MainWindowTick) {
        Module1::SplashActive = false;
        if (m_CreateMainWindow) {
            if (QWidget *mainWindow = m_CreateMainWindow())
                mainWindow->show();
        }
    }
    if (m_SplashTicks == CloseTick) {
        Timer1->stop();
        m_SplashTicks = 0;
        close();
    }
}

void frmSplash::Form_Click()
{
    Timer1->stop();
    close();
}

void frmSplash::labURL_Click()
{
    ModOpenFile::ShellOpen(labURL->text(), QString(), ModOpenFile::SW_SHOWNOACTIVATE);
}

void frmSplash::labURL_MouseMove()
{
    SetTextColour(labURL, LinkHoverColour);
}

void frmSplash::Frame1_MouseMove()
{
    SetTextColour(labURL, LinkIdleColour);
}

// The first showing counts as an activation too: a splash window is not
// always given the focus by the window manager.
bool frmSplash::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void frmSplash::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Form_Activate();
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Picture);
}

// Presses and releases on the band's controls stop there: clicking the legal
// notice does nothing, and only the face outside the band closes the splash.
bool frmSplash::eventFilter(QObject *watched, QEvent *e)
{
    const bool press = e->type() == QEvent::MouseButtonPress;
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (watched == labURL) {
        if (e->type() == QEvent::MouseMove)
            labURL_MouseMove();
        else if (IsClickOn(labURL, e))
            labURL_Click();
        return e->type() == QEvent::MouseMove || press || release;
    }
    if (watched == Frame1 && e->type() == QEvent::MouseMove) {
        Frame1_MouseMove();
        return true;
    }
    if (watched == Frame1 || watched == Label1)
        return press || release;
    return QWidget::eventFilter(watched, e);
}

bool frmSplash::IsClickOn(QWidget *control, QEvent *e) const
{
    if (e->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(e);
    return mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint());
}

void frmSplash::mousePressEvent(QMouseEvent *e)
{
    e->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton && rect().contains(at) && !Frame1->geometry().contains(at))
        Form_Click();
}
