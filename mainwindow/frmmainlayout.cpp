// The main window's controls: names, places, captions, lists and fonts as the
// technicians know them from the module's documentation.
#include "frmmain.h"

#include "appinfo.h"
#include "modulelists.h"
#include "monitorview.h"
#include "songfont.h"
#include "stalemarks.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The area every coordinate below is laid out in. Visible controls end inside it: 重启模块 at 464 + 89
// = 553 across, the monitor at 528 + 107 = 635 down. A control moved past 561 or 649 would be cut
// off, since the window cannot be enlarged.
constexpr QSize ClientSize{561, 649};
constexpr double WindowPt = 14.25;
constexpr double ListPt = 10.5;
constexpr double SmallPt = 9.0;
constexpr double TitlePt = 27.75;
// Sizes both the channel list and the temperature rows. PT_T, ChannelButtons and ButtonNames are
// indexed up to this count less one, so they have to grow with it.
constexpr int ChannelRows = 10;
constexpr int ChannelRowTop = 24;
constexpr int ChannelRowPitch = 32;
// Enough for the newest few hours of polling; older entries drop off the top.
constexpr int MonitorMaxLines = 100000;

// A function, not a constant: tr() looks the text up at each call, after the translation is
// installed. A constant at this level would be filled in before main() and stay Chinese.
QString SetCaption()
{
    return frmMain::tr("设置");
}

QString ReadCaption()
{
    return frmMain::tr("读取");
}

// Passes the extra arguments to the constructor first and the parent last, so Widget needs a
// constructor in that order: a label gets just the parent, the monitor its line limit and then the
// parent. The parent owns the widget, and the geometry counts from the parent's upper left corner,
// not the window's.
template<typename Widget, typename... Arguments>
Widget *place(QWidget *parent, const char *name, QRect geometry, Arguments &&...arguments)
{
    auto *widget = new Widget(std::forward<Arguments>(arguments)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Sets no font, so a button inside a frame shows the frame's caption font unless useWindowFont or
// setFont is called on it afterwards.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *b = place<QPushButton>(parent, name, geometry);
    b->setText(caption);
    return b;
}

QComboBox *list(QWidget *parent, const char *name, const QStringList &entries, QRect geometry,
                const QString &toolTip = {}, double pointSize = ListPt)
{
    auto *combo = place<QComboBox>(parent, name, geometry);
    combo->addItems(entries);
    // Has to come after addItems: the first entry added to an empty combo box becomes the current
    // one. The list starts blank, so that it shows no value nobody has chosen or read.
    combo->setCurrentIndex(-1);
    combo->setToolTip(toolTip);
    combo->setFont(SongFont::Font(pointSize));
    return combo;
}

// No validator is set here; a range in the tool tip, such as 1~254, only informs the user.
QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, QRect geometry, const QString &toolTip)
{
    auto *edit = place<QLineEdit>(parent, name, geometry);
    edit->setText(text);
    edit->setToolTip(toolTip);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

// A temperature the module reports: nothing to type there, and Tab passes
// by (a click still selects its text for copying).
QLineEdit *display(QWidget *parent, const char *name, const QString &text, QRect geometry, const QString &toolTip)
{
    QLineEdit *edit = textBox(parent, name, text, geometry, toolTip);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

// A font set on the box is inherited by children that set none of their own. Lists set theirs in
// list(); edits and buttons that should look like the window's need useWindowFont.
QGroupBox *frame(QWidget *parent, const char *name, const QString &caption, QRect geometry,
                 bool blueCaption = false, double pointSize = ListPt)
{
    auto *box = place<QGroupBox>(parent, name, geometry);
    box->setTitle(caption);
    box->setFont(SongFont::Font(pointSize));
    if (blueCaption) {
        // Frames whose items need a channel chosen first carry their caption
        // in the highlight colour.
        QPalette palette = box->palette();
        // The colour is copied while the window is built, into this box's palette alone.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
        box->setPalette(palette);
    }
    return box;
}

// Children of a frame take the window's font, not the caption's.
void useWindowFont(std::initializer_list<QWidget *> widgets)
{
    // A font set on the widget itself outranks the inherited one, so this works whatever font the
    // frame has.
    for (QWidget *w : widgets)
        w->setFont(SongFont::Font(WindowPt));
}

// Keeps the order of ModuleLists::BaudRates, so a row in the list is also the index of the rate
// there.
QStringList moduleBaudRates()
{
    QStringList rates;
    for (std::size_t i = 0; i < ModuleLists::BaudRates.size(); ++i)
        rates << ModuleLists::BaudRateText(static_cast<int>(i));
    return rates;
}

template<std::size_t N>
QStringList names(const std::array<const char *, N> &list)
{
    QStringList texts;
    for (const char *name : list)
        texts << QString::fromLatin1(name);
    return texts;
}

// Same order as ModuleLists::InputTypes: the row chosen is the index of the type.
QStringList inputTypeNames()
{
    QStringList texts;
    for (const ModuleLists::InputType &type : ModuleLists::InputTypes)
        texts << QString::fromLatin1(type.Name);
    return texts;
}

// The PC side's rates: the module's list, but the serial library has no use
// for the two slowest, which stand as "不支持" and carry no rate.
constexpr int UnsupportedPcRates = 2;

// Keeps one row per module rate, so rows match the module's list, and stores the number as the
// item's data. Rows 0 and 1 read "不支持" and carry 0; from row 2 on, the data is the rate shown.
// Code that needs the rate should take the data, since the text may be translated.
void fillPcRates(QComboBox *list)
{
    const QStringList rates = moduleBaudRates();
    for (int i = 0; i < rates.size(); ++i) {
        if (i < UnsupportedPcRates)
            list->addItem(frmMain::tr("不支持"), 0);
        else
            list->addItem(rates[i], rates[i].toInt());
    }
    // Adding the first item selected row 0, an unsupported rate; this clears it again.
    list->setCurrentIndex(-1);
}

} // namespace

// The order matters at the end: SetTabOrder and WatchModuleValues use the pointers the Build
// methods fill in, those of the hidden frames included, so they run after all of them.
void frmMain::BuildLayout()
{
    SongFont::InstallSubstitutions();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppInfo::MainWindowCaption());
    setWindowIcon(QIcon(QStringLiteral(":/htx7520/icon.png")));
    setFont(SongFont::Font(WindowPt));
    // The controls stand at fixed coordinates without a layout, so resizing would move nothing.
    setFixedSize(ClientSize);
    // MainShell copies these flags to its own window before it turns the form into a plain child,
    // so a change here changes the main window's frame.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Label5 = place<QLabel>(this, "Label5", {16, 8, 528, 41});
    Label5->setText(tr("HTX7520调试软件"));
    Label5->setAlignment(Qt::AlignCenter);
    Label5->setFont(SongFont::Font(TitlePt, true));
    QPalette titlePalette = Label5->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label5->setPalette(titlePalette);

    Command38 = button(this, "Command38", tr("重启模块"), {464, 80, 89, 41});

    BuildPortFrame();
    BuildSelectionFrames();
    BuildSettingFrames();
    BuildTemperatureFrame();
    BuildMonitor();
    BuildHiddenFrames();
    SetTabOrder();
    WatchModuleValues();
}

// Tab follows the layout, frame by frame, top to bottom and left to right,
// the temperature displays passed by. The first control to take the focus is
// the port list, never a button: a Space or Enter pressed after opening the
// window must not restart a module. For the same reason 重启模块, which
// restarts at once, comes last, not one Tab after 地址.
void frmMain::SetTabOrder()
{
    // Command1, the controls of the two hidden frames and the temperature displays are left out. A
    // new control has to be entered here at its place on the panel, or Tab reaches it in the order
    // of creation.
    std::vector<QWidget *> chain{ComboPort, Combt, StopBit, Parity, cmdClosePort, cmdOpenPort, CHx, Slaveaddr,
                                 Command21, fhGPRSaddr, Command20, Command6, bt, Command7, Command64,
                                 usart_stop, Command65, Command60, usart_PS, Command55, Command10, TM_User_revise,
                                 Command11, random_ID, Command29};
    for (QPushButton *button : ChannelButtons)
        chain.push_back(button);
    chain.insert(chain.end(), {Command45, txtMonitor, Command23, Command38});
    // Links each widget to the one before it, front to back. The pairs must be set in this
    // sequence, because each call moves its second widget to just behind the first.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    ComboPort->setFocus();
}

// The fields that show what a module answered; the others hold the user's
// choices (port, station, channel).
void frmMain::WatchModuleValues()
{
    // Owned by the form through its parent. A field added to the lists below must already have
    // been created by one of the Build methods.
    m_Stale = new StaleMarks(this);
    for (QLineEdit *field : PT_T)
        m_Stale->Watch(field);
    for (QLineEdit *field : {device_Temp, fhGPRSaddr, TM_User_revise, random_ID})
        m_Stale->Watch(field);
    for (QComboBox *list : {bt, usart_stop, usart_PS, IN_Type})
        m_Stale->Watch(list);
}

void frmMain::BuildPortFrame()
{
    // StopBits is the frame round the port controls; StopBit, without the s, is the list inside
    // it.
    StopBits = frame(this, "StopBits", tr("通迅口"), {16, 56, 254, 73}, false, SmallPt);
    // Left without entries here; the other lists in this frame are filled at once.
    ComboPort = list(StopBits, "ComboPort", {}, {8, 16, 65, 20}, {}, SmallPt);
    Combt = list(StopBits, "Combt", {}, {80, 16, 81, 22}, tr("不支持43000"));
    fillPcRates(Combt);
    StopBit = list(StopBits, "StopBit", {QStringLiteral("1"), QStringLiteral("2")}, {168, 16, 81, 22},
                   tr("不支持1.5位"));
    // The row order None, Odd, Even counts: MainShell::ReopenPort sets this list by the module's
    // parity index without converting it.
    Parity = list(StopBits, "Parity", {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")},
                  {168, 40, 81, 22}, tr("不支持43000"));
    cmdClosePort = button(StopBits, "cmdClosePort", tr("关闭"), {32, 40, 37, 23});
    cmdOpenPort = button(StopBits, "cmdOpenPort", tr("打开"), {96, 39, 39, 23});
    cmdClosePort->setFont(SongFont::Font(SmallPt));
    cmdOpenPort->setFont(SongFont::Font(SmallPt));
    // Hidden, and placed at x 256, beyond the frame's width of 254, but still in use: MainShell
    // starts the search with click() on it and reads isEnabled() to learn whether a search may
    // start.
    Command1 = button(StopBits, "Command1", tr("自动查找"), {256, 15, 89, 49});
    Command1->setToolTip(tr("请先关闭串口"));
    Command1->setFont(SongFont::Font(WindowPt));
    Command1->setVisible(false);
}

void frmMain::BuildSelectionFrames()
{
    Frame4 = frame(this, "Frame4", tr("通道选择"), {280, 72, 105, 54}, true);
    QStringList channels;
    // Row and channel differ by one: row 0 is CH1, row 9 is CH10.
    for (int n = 1; n <= ChannelRows; ++n)
        channels << QStringLiteral("CH%1").arg(n);
    CHx = list(Frame4, "CHx", channels, {8, 24, 81, 22}, tr("蓝色项都需要先选定通道"));

    Frame15 = frame(this, "Frame15", tr("地址"), {392, 72, 65, 54});
    // MainShell::FormStation parses this text whenever a window asks for the station, and the bus
    // scan and ReopenPort write to it.
    Slaveaddr = textBox(Frame15, "Slaveaddr", QStringLiteral("0"), {7, 21, 49, 25},
                        tr("需要配置的设备的站地址"));
    useWindowFont({Slaveaddr});
}

// The frames stand 64 apart, from 144 down to 464. The tallest of the first five, Frame23 with 59,
// ends at 336 + 59 = 395, 5 above the next. Most hold a set button, the value and a read button;
// the ID can only be read.
void frmMain::BuildSettingFrames()
{
    Frame5 = frame(this, "Frame5", tr("站地址设置"), {16, 144, 209, 57});
    Command21 = button(Frame5, "Command21", SetCaption(), {8, 24, 57, 25});
    fhGPRSaddr = textBox(Frame5, "fhGPRSaddr", QStringLiteral("1"), {72, 24, 57, 25}, QStringLiteral("1~254"));
    Command20 = button(Frame5, "Command20", ReadCaption(), {144, 24, 57, 25});
    useWindowFont({Command21, fhGPRSaddr, Command20});

    Frame7 = frame(this, "Frame7", tr("波特率"), {16, 208, 209, 57});
    Command6 = button(Frame7, "Command6", SetCaption(), {8, 24, 49, 25});
    // The whole module list, including the rates the port list marks as unsupported: a module may
    // be set to a rate this PC cannot use.
    bt = list(Frame7, "bt", moduleBaudRates(), {64, 24, 81, 22}, tr("PC端不支持43000 56000"));
    Command7 = button(Frame7, "Command7", ReadCaption(), {152, 24, 49, 25});
    useWindowFont({Command6, Command7});

    Frame24 = frame(this, "Frame24", tr("停止位"), {16, 272, 209, 57});
    Command64 = button(Frame24, "Command64", SetCaption(), {8, 24, 49, 25});
    // The module's own stop bit names, not the two entries of StopBit.
    // ModuleLists::ChannelStopBits converts a row here to a row there.
    usart_stop = list(Frame24, "usart_stop", names(ModuleLists::StopBitsNames),
                      {64, 24, 81, 22}, tr("PC端不支持1.5，可使用2.0停止位测试"));
    Command65 = button(Frame24, "Command65", ReadCaption(), {152, 24, 49, 25});
    useWindowFont({Command64, Command65});

    Frame23 = frame(this, "Frame23", tr("校验"), {16, 336, 209, 59});
    Command60 = button(Frame23, "Command60", SetCaption(), {8, 24, 49, 25});
    usart_PS = list(Frame23, "usart_PS", names(ModuleLists::ParityNames),
                    {64, 24, 81, 22});
    Command55 = button(Frame23, "Command55", ReadCaption(), {152, 24, 49, 25});
    useWindowFont({Command60, Command55});

    Frame1 = frame(this, "Frame1", tr("偏移值"), {16, 400, 209, 57}, true);
    Command10 = button(Frame1, "Command10", SetCaption(), {8, 24, 49, 25});
    TM_User_revise = textBox(Frame1, "TM_User_revise", QStringLiteral("0"), {64, 24, 57, 25},
                             QStringLiteral("-12.8~12.7"));
    Command11 = button(Frame1, "Command11", ReadCaption(), {144, 24, 49, 25});
    useWindowFont({Command10, TM_User_revise, Command11});

    Frame11 = frame(this, "Frame11", QStringLiteral("ID"), {16, 464, 209, 54});
    random_ID = textBox(Frame11, "random_ID", QString(), {7, 21, 113, 25}, tr("硬件随机编号"));
    Command29 = button(Frame11, "Command29", ReadCaption(), {135, 21, 57, 25});
    useWindowFont({random_ID, Command29});
}

void frmMain::BuildTemperatureFrame()
{
    // Button names by row. The numbers do not follow the channels: CH1 is Command41, CH3 is
    // Command2. Reordering the entries would give buttons each other's names.
    static constexpr std::array<const char *, ChannelRows> ButtonNames{
        "Command41", "Command43", "Command2", "Command3", "Command8",
        "Command9", "Command12", "Command13", "Command14", "Command15",
    };
    Frame20 = frame(this, "Frame20", tr("实时温度"), {240, 144, 225, 377});
    for (int row = 0; row < ChannelRows; ++row) {
        // Row 0 stands at 24, row 9 at 24 + 32 * 9 = 312. With a height of 25 the last row ends at
        // 337, which leaves 7 above 读取全部 at 344.
        const int y = ChannelRowTop + ChannelRowPitch * row;
        // Held in a variable so that constData() stays valid during the call; place() copies the
        // name. Rows count from 0, names from 1: PT_T1 to PT_T10.
        const QByteArray fieldName = "PT_T" + QByteArray::number(row + 1);
        PT_T[row] = display(Frame20, fieldName.constData(), QStringLiteral("0"), {8, y, 137, 25},
                            tr("实时温度"));
        useWindowFont({PT_T[row]});
        ChannelButtons[row] = button(Frame20, ButtonNames[row], tr("CH%1读取").arg(row + 1),
                                     {152, y, 65, 25});
    }
    Command45 = button(Frame20, "Command45", tr("读取全部"), {56, 344, 89, 25});
}

// The margin is worked out from the two geometries. The monitor's right() is 16 + 494 - 1 = 509
// and CLR starts at 400, which gives 109. Moving either control adjusts it by itself.
void frmMain::BuildMonitor()
{
    txtMonitor = place<MonitorView>(this, "txtMonitor", {16, 528, 494, 107}, MonitorMaxLines);
    txtMonitor->setFont(SongFont::Font(SmallPt));
    txtMonitor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMonitor->SetText(tr("本软件不支持43000波特率\n"));

    // Drawn over the monitor's upper edge, as on the original panel.
    Command23 = button(this, "Command23", QStringLiteral("CLR"), {400, 528, 55, 22});
    // Both are children of the form and overlap, so the stacking order decides which is drawn on
    // top and gets the click.
    Command23->raise();
    // Whatever CLR covers of the monitor's width, a line's end can be
    // scrolled out from under it.
    txtMonitor->SetRightMargin(txtMonitor->geometry().right() - Command23->geometry().left());
}

// The frames begin at 648 and 656, at the bottom edge of the 649 high window or below it, and are
// hidden as well. They are still built because WatchModuleValues takes device_Temp and IN_Type
// from them.
void frmMain::BuildHiddenFrames()
{
    Frame16 = frame(this, "Frame16", tr("设备温度"), {48, 648, 225, 51});
    device_Temp = display(Frame16, "device_Temp", QString(), {7, 21, 113, 25}, tr("热电偶的冷端温度"));
    Command37 = button(Frame16, "Command37", ReadCaption(), {152, 21, 57, 25});
    useWindowFont({device_Temp, Command37});
    Frame16->setVisible(false);

    Frame12 = frame(this, "Frame12", tr("输入类型"), {344, 656, 209, 57}, true);
    Command31 = button(Frame12, "Command31", SetCaption(), {8, 24, 49, 25});
    IN_Type = list(Frame12, "IN_Type", inputTypeNames(), {64, 24, 81, 22});
    Command30 = button(Frame12, "Command30", ReadCaption(), {152, 24, 49, 25});
    useWindowFont({Command31, Command30});
    Frame12->setVisible(false);
}
