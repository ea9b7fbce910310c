<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AnswerCheck</name>
    <message>
        <source>模块不支持该功能</source>
        <translation>the module does not support this function</translation>
    </message>
    <message>
        <source>模块没有该寄存器，或该寄存器只读</source>
        <translation>the module has no such register, or it is read-only</translation>
    </message>
    <message>
        <source>模块不接受该值</source>
        <translation>the module does not accept this value</translation>
    </message>
    <message>
        <source>模块内部故障</source>
        <translation>the module failed internally</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>Answer incomplete</translation>
    </message>
    <message>
        <source>应答校验错误</source>
        <translation>Answer checksum wrong</translation>
    </message>
    <message>
        <source>应答来自其他站地址，未采用</source>
        <translation>Answer from another station, not taken</translation>
    </message>
    <message>
        <source>应答的功能码与请求不符，未采用</source>
        <translation>Answer function code differs from the request, not taken</translation>
    </message>
    <message>
        <source>应答的数据长度与请求不符，未采用</source>
        <translation>Answer data length differs from the request, not taken</translation>
    </message>
    <message>
        <source>写入的应答与请求不符，未采用</source>
        <translation>Write answer differs from the request, not taken</translation>
    </message>
    <message>
        <source>模块拒绝: %1</source>
        <translation>Module refused: %1</translation>
    </message>
    <message>
        <source>异常码 %1</source>
        <translation>exception code %1</translation>
    </message>
</context>
<context>
    <name>AppInfo</name>
    <message>
        <source>HTX7520 调试软件</source>
        <translation>HTX7520 Test Tool</translation>
    </message>
</context>
<context>
    <name>BusScanWindow</name>
    <message>
        <source>扫描总线</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>硬件编号</source>
        <translation>Hardware number</translation>
    </message>
    <message>
        <source>应答异常</source>
        <translation>Odd answer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>应答的模块 (双击把站地址填入主窗口的&quot;地址&quot;):</source>
        <translation>Modules that answered (double-click puts the station into the main window&apos;s &quot;Address&quot;):</translation>
    </message>
    <message>
        <source>应答异常的站:</source>
        <translation>Stations with odd answers:</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>从站</source>
        <translation>From station</translation>
    </message>
    <message>
        <source>到站</source>
        <translation>to station</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>范围无效: 起始站 %1 大于结束站 %2。</source>
        <translation>Range not valid: first station %1 is above last station %2.</translation>
    </message>
    <message>
        <source>扫描没有开始。</source>
        <translation>The scan did not start.</translation>
    </message>
    <message>
        <source>正在询问站 %1</source>
        <translation>Asking station %1</translation>
    </message>
    <message>
        <source>正在询问站 %1, 已找到 %2 个模块…</source>
        <translation>Asking station %1, %2 module(s) found so far…</translation>
    </message>
    <message>
        <source>找到 %1 个模块</source>
        <translation>%1 module(s) found</translation>
    </message>
    <message>
        <source>, %1 个站应答异常</source>
        <translation>, %1 station(s) answered oddly</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>扫描已取消: </source>
        <translation>Scan cancelled: </translation>
    </message>
    <message>
        <source>扫描没有开始: %1。</source>
        <translation>The scan did not start: %1.</translation>
    </message>
    <message>
        <source>扫描中止 (%1): </source>
        <translation>Scan stopped (%1): </translation>
    </message>
</context>
<context>
    <name>CalibrationChannel</name>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>等待稳定 (校准前)</source>
        <translation>Settling (as found)</translation>
    </message>
    <message>
        <source>已测校准前值</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>偏移值已写入</source>
        <translation>Offset written</translation>
    </message>
    <message>
        <source>等待稳定 (校准后)</source>
        <translation>Settling (as left)</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>仅测量, 未写入</source>
        <translation>Measured, not written</translation>
    </message>
</context>
<context>
    <name>CalibrationPdf</name>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>Input type</translation>
    </message>
    <message>
        <source>参考 °C</source>
        <translation>Reference °C</translation>
    </message>
    <message>
        <source>校准前 °C</source>
        <translation>As found °C</translation>
    </message>
    <message>
        <source>波动 °C</source>
        <translation>Spread °C</translation>
    </message>
    <message>
        <source>误差 °C</source>
        <translation>Error °C</translation>
    </message>
    <message>
        <source>原偏移 °C</source>
        <translation>Offset before °C</translation>
    </message>
    <message>
        <source>新偏移 °C</source>
        <translation>Offset after °C</translation>
    </message>
    <message>
        <source>校准后 °C</source>
        <translation>As left °C</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>%1 个通道合格, %2 个不合格。</source>
        <translation>%1 channels passed, %2 failed.</translation>
    </message>
    <message>
        <source>仅测量: 偏移值未写入。</source>
        <translation>Measured only: no offset was written.</translation>
    </message>
    <message>
        <source>校准被取消。</source>
        <translation>The calibration was cancelled.</translation>
    </message>
    <message>
        <source>HTX7520 校准记录</source>
        <translation>HTX7520 Calibration record</translation>
    </message>
    <message>
        <source>无法写入 PDF 文件 %1: %2。</source>
        <translation>Cannot write the PDF file %1: %2.</translation>
    </message>
    <message>
        <source>最近 %1 个读数相差不超过 %2 °C; 容差 ±%3 °C</source>
        <translation>the last %1 readings lie within %2 °C; tolerance ±%3 °C</translation>
    </message>
    <message>
        <source>硬件编号:</source>
        <translation>Hardware number:</translation>
    </message>
    <message>
        <source>站地址:</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>日期:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>校准人员:</source>
        <translation>Technician:</translation>
    </message>
    <message>
        <source>参考仪器:</source>
        <translation>Reference instrument:</translation>
    </message>
    <message>
        <source>稳定判据:</source>
        <translation>Stable when:</translation>
    </message>
    <message>
        <source>* 未写入模块。</source>
        <translation>* Not written to the module.</translation>
    </message>
</context>
<context>
    <name>CalibrationRecord</name>
    <message>
        <source>校准记录</source>
        <translation>calibration record</translation>
    </message>
</context>
<context>
    <name>CalibrationRun</name>
    <message>
        <source>校准只在模块自己的站地址 (%1 到 %2) 进行: 站地址 0 会把偏移值写入线上的每个模块。</source>
        <translation>A calibration goes to the module&apos;s own station (%1 to %2): station 0 would write the offsets of every module on the line.</translation>
    </message>
    <message>
        <source>没有选择通道。</source>
        <translation>No channel is chosen.</translation>
    </message>
    <message>
        <source>通道 %1 无效或重复。</source>
        <translation>Channel %1 is not 1 to 10, or is given twice.</translation>
    </message>
    <message>
        <source>CH%1 的参考温度无效。</source>
        <translation>The reference of CH%1 is no temperature.</translation>
    </message>
    <message>
        <source>采样数须为 %1 到 %2。</source>
        <translation>The samples must be %1 to %2.</translation>
    </message>
    <message>
        <source>稳定带和容差须为正数。</source>
        <translation>The stability band and the tolerance must be positive.</translation>
    </message>
    <message>
        <source>模块没有给出硬件编号: %1</source>
        <translation>The module gave no hardware number: %1</translation>
    </message>
    <message>
        <source>无法读取当前偏移值: %1</source>
        <translation>The present offset could not be read: %1</translation>
    </message>
    <message>
        <source>传感器开路</source>
        <translation>open sensor</translation>
    </message>
    <message>
        <source>%1 s 内没有读数</source>
        <translation>no reading within %1 s</translation>
    </message>
    <message>
        <source>读数在 %1 s 内未稳定: 最近 %2 个读数相差 %3 °C, 稳定带 %4 °C</source>
        <translation>not stable within %1 s: the last %2 readings spread %3 °C, band %4 °C</translation>
    </message>
    <message>
        <source>所需偏移值 %1 °C 超出模块的范围 %2, 未写入</source>
        <translation>the offset needed, %1 °C, is outside the module&apos;s range %2; not written</translation>
    </message>
    <message>
        <source>校准后误差 %1 °C 超出容差 ±%2 °C</source>
        <translation>as-left error %1 °C outside the tolerance ±%2 °C</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>稳定等待时间须为 1 到 %1 s。</source>
        <translation>The wait for a stable reading must be 1 to %1 s.</translation>
    </message>
</context>
<context>
    <name>CalibrationWindow</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>选择通道并施加参考温度, 然后点&quot;开始&quot;。</source>
        <translation>Choose the channels and apply the reference temperature, then click &quot;Start&quot;.</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>参考温度 (全部通道)</source>
        <translation>Reference (all channels)</translation>
    </message>
    <message>
        <source>采样数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>稳定带</source>
        <translation>Stability band</translation>
    </message>
    <message>
        <source>容差 ±</source>
        <translation>Tolerance ±</translation>
    </message>
    <message>
        <source>最长等待</source>
        <translation>Longest wait</translation>
    </message>
    <message>
        <source>校准人员</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference instrument</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考 °C</source>
        <translation>Reference °C</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>校准前 °C</source>
        <translation>As found °C</translation>
    </message>
    <message>
        <source>波动</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>当前偏移</source>
        <translation>Offset now</translation>
    </message>
    <message>
        <source>新偏移</source>
        <translation>New offset</translation>
    </message>
    <message>
        <source>校准后 °C</source>
        <translation>As left °C</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>写入偏移值</source>
        <translation>Write offsets</translation>
    </message>
    <message>
        <source>不写入</source>
        <translation>Do not write</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存记录…</source>
        <translation>Save record…</translation>
    </message>
    <message>
        <source>保存 PDF…</source>
        <translation>Save PDF…</translation>
    </message>
    <message>
        <source>正在读取模块的硬件编号和偏移值…</source>
        <translation>Reading the module&apos;s hardware number and offsets…</translation>
    </message>
    <message>
        <source>正在写入偏移值 (每个都读回核对)…</source>
        <translation>Writing the offsets (each read back)…</translation>
    </message>
    <message>
        <source>等待读数稳定…</source>
        <translation>Waiting for stable readings…</translation>
    </message>
    <message>
        <source>请核对&quot;新偏移&quot;与&quot;当前偏移&quot;。点&quot;写入偏移值&quot;写入模块 (站地址 %1), 或点&quot;不写入&quot;只保留测量结果。</source>
        <translation>Check &quot;New offset&quot; against &quot;Offset now&quot;. &quot;Write offsets&quot; writes them to the module (station %1); &quot;Do not write&quot; keeps the measurements only.</translation>
    </message>
    <message>
        <source>没有写入偏移值。</source>
        <translation>No offset was written.</translation>
    </message>
    <message>
        <source>已写入: %1。</source>
        <translation>Written: %1.</translation>
    </message>
    <message>
        <source>仅测量, 没有写入偏移值。</source>
        <translation>Measured only; no offset was written.</translation>
    </message>
    <message>
        <source>校准已取消。</source>
        <translation>The calibration was cancelled. </translation>
    </message>
    <message>
        <source>校准结束: %1 个通道合格, %2 个不合格。</source>
        <translation>Calibration done: %1 channels passed, %2 failed. </translation>
    </message>
    <message>
        <source>保存校准记录</source>
        <translation>Save calibration record</translation>
    </message>
    <message>
        <source>保存 PDF</source>
        <translation>Save PDF</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>还没有校准结果。</source>
        <translation>There is no calibration result yet.</translation>
    </message>
    <message>
        <source>校准记录已加入 %1。</source>
        <translation>The calibration record was added to %1.</translation>
    </message>
    <message>
        <source>PDF 已保存: %1。</source>
        <translation>PDF saved: %1.</translation>
    </message>
</context>
<context>
    <name>ChartAxisBar</name>
    <message>
        <source>温度轴自动</source>
        <translation>Auto temperature axis</translation>
    </message>
    <message>
        <source>复位视图</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>Ctrl+滚轮: 缩放温度 · Shift+拖动: 框选放大 · Ctrl+单击: 放置标记</source>
        <translation>Ctrl+wheel: zoom temperature · Shift+drag: zoom to rectangle · Ctrl+click: place marker</translation>
    </message>
    <message>
        <source>从</source>
        <translation>from</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
</context>
<context>
    <name>ChartExport</name>
    <message>
        <source>无法保存 %1: %2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>站地址 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>硬件编号 %1</source>
        <translation>hardware number %1</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>the file cannot be written</translation>
    </message>
    <message>
        <source>请选择 PNG 或 PDF 文件</source>
        <translation>choose a PNG or PDF file</translation>
    </message>
</context>
<context>
    <name>ChartLimits</name>
    <message>
        <source>%1 高于上限 %2 次</source>
        <translation>%1 above high limit %2 time(s)</translation>
    </message>
    <message>
        <source>%1 低于下限 %2 次</source>
        <translation>%1 below low limit %2 time(s)</translation>
    </message>
    <message>
        <source>超限: %1</source>
        <translation>beyond limits: %1</translation>
    </message>
    <message>
        <source>站 %1 %2</source>
        <translation>station %1 %2</translation>
    </message>
</context>
<context>
    <name>CommissioningWorkflow</name>
    <message>
        <source>没有重新打开端口的办法</source>
        <translation>There is no way to reopen the port</translation>
    </message>
    <message>
        <source>未写入 (已取消)</source>
        <translation>Not written (declined)</translation>
    </message>
</context>
<context>
    <name>ConfigurationField</name>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>CH%1 输入类型</source>
        <translation>CH%1 input type</translation>
    </message>
    <message>
        <source>CH%1 偏移值</source>
        <translation>CH%1 offset</translation>
    </message>
</context>
<context>
    <name>ConfigurationReader</name>
    <message>
        <source>应答中没有该寄存器</source>
        <translation>the answer holds no such register</translation>
    </message>
    <message>
        <source>模块的值 %1 不在其列表中</source>
        <translation>the module&apos;s value %1 is not in its list</translation>
    </message>
</context>
<context>
    <name>ConfigurationWindow</name>
    <message>
        <source>模块配置</source>
        <translation>Module configuration</translation>
    </message>
    <message>
        <source>配置文件 (*.json);;所有文件 (*)</source>
        <translation>Profiles (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>(无值)</source>
        <translation>(no value)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>读取模块</source>
        <translation>Read module</translation>
    </message>
    <message>
        <source>打开配置文件…</source>
        <translation>Open profile…</translation>
    </message>
    <message>
        <source>保存配置文件…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offsets</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>Input types</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>通信参数</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>写入模块</source>
        <translation>Write to module</translation>
    </message>
    <message>
        <source>测试记录</source>
        <translation>Test record</translation>
    </message>
    <message>
        <source>CSV 文件: 每次读取或写入一行</source>
        <translation>CSV file: one row for each read or write</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>正在读取站 %1 的配置…</source>
        <translation>Reading the configuration of station %1…</translation>
    </message>
    <message>
        <source>读取已取消: 没读到的值已标出。</source>
        <translation>Read cancelled: the values not read are marked.</translation>
    </message>
    <message>
        <source>已读取站 %1 的全部配置。</source>
        <translation>Read the whole configuration of station %1.</translation>
    </message>
    <message>
        <source>已读取站 %1 的配置, %2 项没有值 (见&quot;结果&quot;)。</source>
        <translation>Read the configuration of station %1; %2 item(s) have no value (see &quot;Result&quot;).</translation>
    </message>
    <message>
        <source>没有选择要写入的项目。</source>
        <translation>No items chosen to write.</translation>
    </message>
    <message>
        <source>站地址和通信参数在模块重启后生效。此后模块只在新的站地址和通信参数下应答, 本程序要以新设置重新打开端口才能再与它通信。

</source>
        <translation>The station address and line settings take effect when the module restarts. From then on the module answers only at the new station address and line settings; this tool must reopen the port with the new settings to reach it again.

</translation>
    </message>
    <message>
        <source>未写入: 站地址和通信参数没有确认。</source>
        <translation>Not written: the station address and line settings were not confirmed.</translation>
    </message>
    <message>
        <source>正在写入站 %1…</source>
        <translation>Writing station %1…</translation>
    </message>
    <message>
        <source>写入已取消: </source>
        <translation>Write cancelled: </translation>
    </message>
    <message>
        <source>测试记录还没有选择文件。</source>
        <translation>No file chosen for the test record yet.</translation>
    </message>
    <message>
        <source> 模块没有重启: 新设置在下次重启后生效。</source>
        <translation> The module was not restarted: the new settings take effect at its next restart.</translation>
    </message>
    <message>
        <source>正在重启模块…</source>
        <translation>Restarting the module…</translation>
    </message>
    <message>
        <source>等待模块重启…</source>
        <translation>Waiting for the module to restart…</translation>
    </message>
    <message>
        <source>模块已重启, 但端口没能以新设置打开: </source>
        <translation>The module restarted, but the port did not open with the new settings: </translation>
    </message>
    <message>
        <source>正在以新设置读取硬件编号…</source>
        <translation>Reading the hardware number at the new settings…</translation>
    </message>
    <message>
        <source>模块在新设置下 (站 %1) 没有应答: %2</source>
        <translation>The module did not answer at the new settings (station %1): %2</translation>
    </message>
    <message>
        <source>模块已在新设置下应答: 站 %1, 硬件编号 %2。</source>
        <translation>The module answers at the new settings: station %1, hardware number %2.</translation>
    </message>
    <message>
        <source>打开配置文件</source>
        <translation>Open profile</translation>
    </message>
    <message>
        <source>保存配置文件</source>
        <translation>Save profile</translation>
    </message>
    <message>
        <source>配置文件 %1 不能使用: %2</source>
        <translation>Profile %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>已打开配置文件 %1。</source>
        <translation>Opened profile %1.</translation>
    </message>
    <message>
        <source>已保存配置文件 %1。</source>
        <translation>Saved profile %1.</translation>
    </message>
    <message>
        <source>地址无效: 请在主窗口的&quot;地址&quot;中填入 %1 到 %2 之间的站地址。</source>
        <translation>Address not valid: enter a station from %1 to %2 in the main window&apos;s &quot;Address&quot;.</translation>
    </message>
    <message>
        <source>已取消: 模块已重启, 端口没有重新打开。</source>
        <translation>Cancelled: the module restarted, the port was not reopened.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是整数</source>
        <translation>%1: &quot;%2&quot; is not a whole number</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是精确到 0.1 的温度</source>
        <translation>%1: &quot;%2&quot; is not a temperature in steps of 0.1</translation>
    </message>
    <message>
        <source>注意: %1, 模块重启后本程序将无法再与它通信。

</source>
        <translation>Note: %1; after the module&apos;s restart this tool will no longer reach it.

</translation>
    </message>
    <message>
        <source>正在读取站 %1 的硬件编号…</source>
        <translation>Reading the hardware number of station %1…</translation>
    </message>
    <message>
        <source>站 %1 没有应答, 写入已停止: %2 项没有发出 (见&quot;结果&quot;)。</source>
        <translation>Station %1 did not answer; writing stopped: %2 item(s) not sent (see &quot;Result&quot;).</translation>
    </message>
    <message>
        <source>已写入站 %1 的 %2 项, 全部读回确认。</source>
        <translation>Wrote %2 item(s) to station %1, all confirmed by reading back.</translation>
    </message>
    <message>
        <source>写入站 %1 的 %2 项: %3 项确认, %4 项没有确认 (见&quot;结果&quot;)。</source>
        <translation>Wrote %2 item(s) to station %1: %3 confirmed, %4 not confirmed (see &quot;Result&quot;).</translation>
    </message>
    <message>
        <source> 模块没有重启: 不能确定站地址和通信参数是否已写入, 请先读取模块。</source>
        <translation> The module was not restarted: whether the station address and line settings were written is not known; read the module first.</translation>
    </message>
    <message>
        <source>模块没有重启: 没能读到站 %1 的硬件编号 (%2), 重启后无法确认是同一个模块。</source>
        <translation>The module was not restarted: the hardware number of station %1 did not come (%2), so the module could not be told again after the restart.</translation>
    </message>
    <message>
        <source>模块没有重启: %1</source>
        <translation>The module was not restarted: %1</translation>
    </message>
    <message>
        <source>站 %1 在新设置下应答, 但硬件编号是 %2, 不是重启前的 %3: 应答的是另一个模块。</source>
        <translation>Station %1 answers at the new settings, but with hardware number %2, not %3 as before the restart: another module answered.</translation>
    </message>
    <message>
        <source>已取消: </source>
        <translation>Cancelled: </translation>
    </message>
    <message>
        <source>已取消: 端口已以新设置打开, 没有确认硬件编号。</source>
        <translation>Cancelled: the port is open at the new settings; the hardware number was not confirmed.</translation>
    </message>
    <message>
        <source>已取消: 没有写入。</source>
        <translation>Cancelled: nothing was written.</translation>
    </message>
    <message>
        <source>未从站 %1 读取</source>
        <translation>Not read from station %1</translation>
    </message>
    <message>
        <source>模块: 尚未读取</source>
        <translation>Module: not read yet</translation>
    </message>
    <message>
        <source>配置文件: %1</source>
        <translation>Profile: %1</translation>
    </message>
    <message>
        <source>模块: 站 %1, 硬件编号 %2</source>
        <translation>Module: station %1, hardware number %2</translation>
    </message>
    <message>
        <source>模块: 站 %1, 硬件编号未读取</source>
        <translation>Module: station %1, hardware number not read</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>确定向站 %1 写入 %2 吗?</source>
        <translation>Write %2 to station %1?</translation>
    </message>
    <message>
        <source>新的站地址和通信参数已写入站 %1, 模块重启后生效。

</source>
        <translation>The new station address and line settings are written to station %1 and take effect when the module restarts.

</translation>
    </message>
    <message>
        <source>现在重启模块, 并以新设置 (%1) 重新打开端口吗?</source>
        <translation>Restart the module now and reopen the port at the new settings (%1)?</translation>
    </message>
    <message>
        <source> 站地址和通信参数未写入 (已取消)。</source>
        <translation> Station address and line settings not written (declined).</translation>
    </message>
</context>
<context>
    <name>ConfigurationWriter</name>
    <message>
        <source>已写入并确认: %1</source>
        <translation>Written and confirmed: %1</translation>
    </message>
    <message>
        <source>模块拒绝: %1</source>
        <translation>Module refused: %1</translation>
    </message>
    <message>
        <source>读回的值不同: 写入 %1, 读回 %2</source>
        <translation>Read back differs: wrote %1, read %2</translation>
    </message>
    <message>
        <source>已写入, 读回失败: %1</source>
        <translation>Written, read-back failed: %1</translation>
    </message>
    <message>
        <source>未写入: %1</source>
        <translation>Not written: %1</translation>
    </message>
    <message>
        <source>不在此配置中, 未写入</source>
        <translation>Not in this configuration, not written</translation>
    </message>
    <message>
        <source>模块无法保存该值, 未写入: %1</source>
        <translation>The module cannot keep the value, not written: %1</translation>
    </message>
</context>
<context>
    <name>Confirmation</name>
    <message>
        <source>不再询问</source>
        <translation>Do not ask again</translation>
    </message>
</context>
<context>
    <name>ConnectionPanel</name>
    <message>
        <source>串口已断开: %1 (%2)</source>
        <translation>Port lost: %1 (%2)</translation>
    </message>
    <message>
        <source>。与设备服务器的连接已中断: 请检查网络与设备服务器；恢复后重新打开即可。</source>
        <translation>. The connection to the device server broke: check the network and the device server, then open the port again.</translation>
    </message>
    <message>
        <source>。请检查适配器与连线；插回后重新打开即可。</source>
        <translation>. Check the adapter and its cable; plug it back in and open the port again.</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请先选择串口</source>
        <translation>Choose a port first</translation>
    </message>
    <message>
        <source>请先选择波特率 (&quot;不支持&quot;的波特率无法打开)</source>
        <translation>Choose a rate first (&quot;n/a&quot; rates cannot be opened)</translation>
    </message>
    <message>
        <source>%1 (%2) 已连接。%3。</source>
        <translation>%1 (%2) connected. %3.</translation>
    </message>
    <message>
        <source>网络串口: 波特率、停止位和校验在设备服务器上设置，此处的设置不起作用</source>
        <translation>Network port: rate, stop bits and parity are set on the device server; these settings have no effect</translation>
    </message>
    <message>
        <source>已添加网络串口 %1 (%2)。</source>
        <translation>Network port %1 (%2) added.</translation>
    </message>
    <message>
        <source>已移除网络串口 %1。</source>
        <translation>Network port %1 removed.</translation>
    </message>
    <message>
        <source>移除网络串口 %1 (%2)</source>
        <translation>Remove network port %1 (%2)</translation>
    </message>
    <message>
        <source>网络串口: 波特率、停止位和校验在网关上设置，此处的设置不起作用</source>
        <translation>Network port: rate, stop bits and parity are set on the gateway; these settings have no effect</translation>
    </message>
    <message>
        <source>。与网关的连接已中断: 请检查网络与网关；恢复后重新打开即可。</source>
        <translation>. The connection to the gateway broke: check the network and the gateway, then open the port again.</translation>
    </message>
</context>
<context>
    <name>CsvRowFile</name>
    <message>
        <source>文件 %1 不是%2, 不能在其后追加。请另选文件。</source>
        <translation>The file %1 is no %2 and cannot be appended to. Choose another file.</translation>
    </message>
    <message>
        <source>无法打开%1 %2: %3。</source>
        <translation>Cannot open the %1 %2: %3.</translation>
    </message>
    <message>
        <source>无法整理%1 %2: %3。</source>
        <translation>Cannot tidy the %1 %2: %3.</translation>
    </message>
    <message>
        <source>无法写入%1 %2: %3。</source>
        <translation>Cannot write the %1 %2: %3.</translation>
    </message>
</context>
<context>
    <name>DeviceReply</name>
    <message>
        <source>串口未打开</source>
        <translation>the port was closed or lost</translation>
    </message>
    <message>
        <source>正在自动查找，串口被占用</source>
        <translation>the port search held the line</translation>
    </message>
    <message>
        <source>模块无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>模块拒绝</source>
        <translation>refused</translation>
    </message>
    <message>
        <source>应答无效</source>
        <translation>an answer that was not the answer to the request</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
</context>
<context>
    <name>EveryModuleQuestion</name>
    <message>
        <source>偏移值写入站 0: 线路上的每个模块都会收到并保存这个偏移值。此线路上已有 %1 个模块应答过。

确定写入所有模块吗?</source>
        <translation>The offset is written to station 0: every module on the line takes and keeps it. %1 modules have answered on this line.

Write it to all modules?</translation>
    </message>
</context>
<context>
    <name>ExportSizeDialog</name>
    <message>
        <source> 像素</source>
        <translation> px</translation>
    </message>
    <message>
        <source>图片尺寸</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>宽</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>FieldFormats</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>JsonDuplicateKeys</name>
    <message>
        <source>字段 &quot;%1&quot;</source>
        <translation>field &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>LimitsDialog</name>
    <message>
        <source>限值 (站地址 %1)</source>
        <translation>Limits (station %1)</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>下限 (°C)</source>
        <translation>Low limit (°C)</translation>
    </message>
    <message>
        <source>上限 (°C)</source>
        <translation>High limit (°C)</translation>
    </message>
    <message>
        <source>空白表示不设限值。超出限值的采样在表中标出、计数, 并写入记录的 status 列。</source>
        <translation>Leave a field empty for no limit. A sample beyond a limit is marked in the table, counted, and noted in the log&apos;s status column.</translation>
    </message>
    <message>
        <source>“%1” 不是 %2 到 %3 °C 之间的温度</source>
        <translation>“%1” is not a temperature from %2 to %3 °C</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: 下限须低于上限</source>
        <translation>%1: the low limit must be below the high limit</translation>
    </message>
</context>
<context>
    <name>MainShell</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>保存监视记录…</source>
        <translation>Save monitor…</translation>
    </message>
    <message>
        <source>读取模块配置…</source>
        <translation>Read module configuration…</translation>
    </message>
    <message>
        <source>将配置写入模块…</source>
        <translation>Write configuration to module…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>连续采集…</source>
        <translation>Continuous readings…</translation>
    </message>
    <message>
        <source>自动搜索端口和波特率</source>
        <translation>Search port and baud rate</translation>
    </message>
    <message>
        <source>扫描总线…</source>
        <translation>Scan bus…</translation>
    </message>
    <message>
        <source>添加网络串口…</source>
        <translation>Add network port…</translation>
    </message>
    <message>
        <source>%1 %2

许可证: %3 (GNU 通用公共许可证第 3 版或更新版本)
本程序不提供任何担保。

Qt 版本: %4 (编译时 %5)
%6</source>
        <translation>%1 %2

Licence: %3 (GNU General Public License version 3 or later)
This program comes with no warranty.

Qt version: %4 (built with %5)
%6</translation>
    </message>
    <message>
        <source>波特率 %1 不在列表中</source>
        <translation>Baud rate %1 is not in the list</translation>
    </message>
    <message>
        <source>COM%1 无法打开</source>
        <translation>COM%1 cannot be opened</translation>
    </message>
    <message>
        <source>COM%1 不在端口列表中</source>
        <translation>COM%1 is not in the port list</translation>
    </message>
    <message>
        <source>保存监视记录</source>
        <translation>Save monitor</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>请先关闭串口，再添加网络串口。</source>
        <translation>Close the port first, then add a network port.</translation>
    </message>
    <message>
        <source>正在自动搜索端口和波特率…</source>
        <translation>Searching for the port and baud rate…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>自动搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>正在检测 COM%1, 波特率 %2</source>
        <translation>Trying COM%1 at %2 baud</translation>
    </message>
    <message>
        <source>找到模块: COM%1, 波特率 %2。端口和波特率已选好, 点&quot;打开&quot;即可。</source>
        <translation>Module found: COM%1, %2 baud. Port and rate are chosen; click &quot;Open&quot;.</translation>
    </message>
    <message>
        <source>没有找到模块: 所有端口和波特率都没有应答。</source>
        <translation>No module found: no port answered at any rate.</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>读取全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>校准…</source>
        <translation>Calibration…</translation>
    </message>
    <message>
        <source>打开采集记录…</source>
        <translation>Open readings log…</translation>
    </message>
    <message>
        <source>打开采集记录</source>
        <translation>Open readings log</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>偏移值写入所有模块前询问</source>
        <translation>Ask before an offset write reaches every module</translation>
    </message>
</context>
<context>
    <name>MarkerPanel</name>
    <message>
        <source>清除标记</source>
        <translation>Clear markers</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>B−A</source>
        <translation>B−A</translation>
    </message>
    <message>
        <source>最小 (A–B)</source>
        <translation>Min (A–B)</translation>
    </message>
    <message>
        <source>最大 (A–B)</source>
        <translation>Max (A–B)</translation>
    </message>
    <message>
        <source>平均 (A–B)</source>
        <translation>Mean (A–B)</translation>
    </message>
    <message>
        <source>A %1</source>
        <translation>A %1</translation>
    </message>
    <message>
        <source>B %1</source>
        <translation>B %1</translation>
    </message>
    <message>
        <source>B−A %1 秒</source>
        <translation>B−A %1 s</translation>
    </message>
</context>
<context>
    <name>ModuleConfiguration</name>
    <message>
        <source>不在此配置中</source>
        <translation>not in this configuration</translation>
    </message>
</context>
<context>
    <name>MonitorView</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
</context>
<context>
    <name>NetworkPortDialog</name>
    <message>
        <source>添加网络串口</source>
        <translation>Add network port</translation>
    </message>
    <message>
        <source>主机 (名称或 IP 地址):</source>
        <translation>Host (name or IP address):</translation>
    </message>
    <message>
        <source>TCP 端口:</source>
        <translation>TCP port:</translation>
    </message>
    <message>
        <source>网络延时余量 (ms):</source>
        <translation>Network allowance (ms):</translation>
    </message>
    <message>
        <source>主机无效: 应为主机名 (字母、数字和连字符) 或 IP 地址 (如 192.168.1.10 或 fe80::1)。</source>
        <translation>Host not valid: it must be a host name (letters, digits and hyphens) or an IP address (such as 192.168.1.10 or fe80::1).</translation>
    </message>
    <message>
        <source>请填写 TCP 端口号 (%1-%2)。</source>
        <translation>Enter the TCP port (%1-%2).</translation>
    </message>
    <message>
        <source>TCP 端口号无效: 应为 %1 到 %2 之间的整数。</source>
        <translation>TCP port not valid: it must be a whole number from %1 to %2.</translation>
    </message>
    <message>
        <source>网络延时余量无效: 应为 0 到 %1 之间的毫秒数，留空则为 %2。</source>
        <translation>Network allowance not valid: it must be 0 to %1 milliseconds, or blank for %2.</translation>
    </message>
    <message>
        <source>串口设备服务器 (RTU over TCP)</source>
        <translation>Serial device server (RTU over TCP)</translation>
    </message>
    <message>
        <source>Modbus TCP 网关</source>
        <translation>Modbus TCP gateway</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>请填写设备服务器或网关的主机名或 IP 地址。</source>
        <translation>Enter the host name or IP address of the device server or gateway.</translation>
    </message>
    <message>
        <source>已添加的网络串口</source>
        <translation>Network ports added</translation>
    </message>
    <message>
        <source>移除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
</context>
<context>
    <name>PortFailure</name>
    <message>
        <source>%1 无法打开: 找不到主机 %2。请检查主机名或 IP 地址。</source>
        <translation>%1 cannot be opened: host %2 not found. Check the host name or IP address.</translation>
    </message>
    <message>
        <source>%1 无法打开: %2 拒绝连接。请检查 TCP 端口号，以及设备服务器是否已被其他程序连接。</source>
        <translation>%1 cannot be opened: %2 refused the connection. Check the TCP port and whether another program is connected to the device server.</translation>
    </message>
    <message>
        <source>%1 无法打开: 连接 %2 超时。请检查网络与设备服务器是否在线。</source>
        <translation>%1 cannot be opened: the connection to %2 timed out. Check the network and whether the device server is on line.</translation>
    </message>
    <message>
        <source>%1 无法以 %2 波特率打开: 串口不支持该波特率</source>
        <translation>%1 cannot be opened at %2 baud: the port does not support the rate</translation>
    </message>
    <message>
        <source>没有权限打开 %1。设备属于用户组 %2: 请执行 sudo adduser $USER %2，然后注销并重新登录。</source>
        <translation>No permission to open %1. The device belongs to the group %2: run sudo adduser $USER %2, then log out and in again.</translation>
    </message>
    <message>
        <source>%1 正被其他程序占用，请先关闭该程序。</source>
        <translation>%1 is in use by another program; close that program first.</translation>
    </message>
    <message>
        <source>%1 不存在: 适配器可能已拔出。插回后请重新打开。</source>
        <translation>%1 does not exist: the adapter may be unplugged. Plug it back in and open again.</translation>
    </message>
    <message>
        <source>%1 无法打开: %2</source>
        <translation>%1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>串口设置失败</source>
        <translation>the port settings failed</translation>
    </message>
    <message>
        <source>%1 无法打开: %2 接受连接后立即将其关闭。设备服务器可能已被其他程序连接。</source>
        <translation>%1 cannot be opened: the device server closed the connection as soon as it was made (%2; another program may be connected to it).</translation>
    </message>
    <message>
        <source>没有权限打开 %1: 只有管理员 (root) 能打开它。请向管理员申请访问权限。</source>
        <translation>No permission to open %1: only the administrator (root) may open it. Ask the administrator for access.</translation>
    </message>
    <message>
        <source>%1 正被其他程序 (进程号 %2) 占用，请先关闭该程序。</source>
        <translation>%1 is in use by another program (process %2); close that program first.</translation>
    </message>
    <message>
        <source>%1 无法打开: 网络地址无效，应为 tcp://主机:端口 或 modbus-tcp://主机[:端口] (端口 %2-%3)。</source>
        <translation>%1 cannot be opened: the network address is not valid; it must be tcp://HOST:PORT or modbus-tcp://HOST[:PORT] (port %2-%3).</translation>
    </message>
    <message>
        <source>%1 无法打开: %2 拒绝连接。请检查 TCP 端口号，以及网关是否已被其他程序连接。</source>
        <translation>%1 cannot be opened: %2 refused the connection. Check the TCP port and whether another program is connected to the gateway.</translation>
    </message>
    <message>
        <source>%1 无法打开: %2 接受连接后立即将其关闭。网关可能已被其他程序连接。</source>
        <translation>%1 cannot be opened: the gateway closed the connection as soon as it was made (%2; another program may be connected to it).</translation>
    </message>
    <message>
        <source>%1 无法打开: 连接 %2 超时。请检查网络与网关是否在线。</source>
        <translation>%1 cannot be opened: the connection to %2 timed out. Check the network and whether the gateway is on line.</translation>
    </message>
</context>
<context>
    <name>PortMap</name>
    <message>
        <source>%1: 网络串口</source>
        <translation>%1: network port</translation>
    </message>
    <message>
        <source>%1: Modbus TCP 网关</source>
        <translation>%1: Modbus TCP gateway</translation>
    </message>
</context>
<context>
    <name>ProfileFile</name>
    <message>
        <source>true 或 false</source>
        <translation>true or false</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>a string</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>an array</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>an object</translation>
    </message>
    <message>
        <source>缺失</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>不是 HTX7520 配置文件: format 为 %1，而不是 %2</source>
        <translation>not an HTX7520 profile: format is %1, not %2</translation>
    </message>
    <message>
        <source>版本 %1 比本工具能读取的版本 (%2) 新</source>
        <translation>version %1 is newer than this tool reads (%2)</translation>
    </message>
    <message>
        <source>version: %1 不是配置文件的版本</source>
        <translation>version: %1 is no profile version</translation>
    </message>
    <message>
        <source>未知字段 &quot;%1&quot;</source>
        <translation>unknown field &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: %2 不是 ISO 8601 时间</source>
        <translation>%1: %2 is not an ISO 8601 time</translation>
    </message>
    <message>
        <source>%1: 应为整数，而不是 %2</source>
        <translation>%1: must be a whole number, not %2</translation>
    </message>
    <message>
        <source>%1: %2 不在 %3 到 %4 之间</source>
        <translation>%1: %2 is outside %3 to %4</translation>
    </message>
    <message>
        <source>%1: %2 不是 %3 之一</source>
        <translation>%1: %2 is not one of %3</translation>
    </message>
    <message>
        <source>%1: %2 不是模块的波特率 (%3)</source>
        <translation>%1: %2 is not a rate of the module (%3)</translation>
    </message>
    <message>
        <source>%1: 应为含 %2 项的数组，而不是 %3</source>
        <translation>%1: must be an array of %2 entries, not %3</translation>
    </message>
    <message>
        <source>%1: 有 %2 项，而模块有 %3 个通道</source>
        <translation>%1: %2 entries, where a module has %3 channels</translation>
    </message>
    <message>
        <source>%1: 应为度数或 null，而不是 %2</source>
        <translation>%1: must be a number of degrees or null, not %2</translation>
    </message>
    <message>
        <source>%1: %2 °C 不在 %3 到 %4 之间</source>
        <translation>%1: %2 °C is outside %3 to %4</translation>
    </message>
    <message>
        <source>%1: %2 °C 不是 0.1 的整数倍</source>
        <translation>%1: %2 °C is not a whole number of tenths</translation>
    </message>
    <message>
        <source>%1: 应为含 &quot;name&quot; 和 &quot;code&quot; 的对象或 null，而不是 %2</source>
        <translation>%1: must be an object with &quot;name&quot; and &quot;code&quot;, or null, not %2</translation>
    </message>
    <message>
        <source>%1: 未知字段 &quot;%2&quot;</source>
        <translation>%1: unknown field &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1: name 应为字符串，而不是 %2</source>
        <translation>%1: name must be a string, not %2</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是模块的输入类型</source>
        <translation>%1: &quot;%2&quot; is not an input type of the module</translation>
    </message>
    <message>
        <source>%1: name &quot;%2&quot; 与 code %3 不一致 (%2 的 code 为 %4)</source>
        <translation>%1: name &quot;%2&quot; and code %3 disagree (%2 is code %4)</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>不是 JSON 文档: %1 (第 %2 字节)</source>
        <translation>not a JSON document: %1 at byte %2</translation>
    </message>
    <message>
        <source>不是 HTX7520 配置文件: 文档不是 JSON 对象</source>
        <translation>not an HTX7520 profile: the document is no JSON object</translation>
    </message>
    <message>
        <source>%1 出现了两次；配置文件中每个字段只能出现一次</source>
        <translation>%1 appears twice; a profile names each field once</translation>
    </message>
    <message>
        <source>无法打开 %1: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>无法读取 %1: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>不是 HTX7520 配置文件: %1 超过 %2 字节</source>
        <translation>not an HTX7520 profile: %1 holds more than %2 bytes</translation>
    </message>
</context>
<context>
    <name>ReadingsChart</name>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>冷端</source>
        <translation>CJ</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>ReadingsLog</name>
    <message>
        <source>连续采集记录</source>
        <translation>readings log</translation>
    </message>
</context>
<context>
    <name>ReadingsLogReader</name>
    <message>
        <source>无法打开记录 %1: 第 %2 行%3。</source>
        <translation>Cannot open the log %1: line %2%3.</translation>
    </message>
    <message>
        <source>有 %1 列, 应有 %2 列</source>
        <translation> has %1 columns, %2 expected</translation>
    </message>
    <message>
        <source>的时间 &quot;%1&quot; 无效</source>
        <translation>&apos;s time &quot;%1&quot; is not valid</translation>
    </message>
    <message>
        <source>的站地址 &quot;%1&quot; 无效</source>
        <translation>&apos;s station address &quot;%1&quot; is not valid</translation>
    </message>
    <message>
        <source>的硬件编号 &quot;%1&quot; 无效</source>
        <translation>&apos;s hardware number &quot;%1&quot; is not valid</translation>
    </message>
    <message>
        <source>无法打开记录 %1: %2。</source>
        <translation>Cannot open the log %1: %2.</translation>
    </message>
    <message>
        <source>: %1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>长于 %1 字节, 不是记录的一行</source>
        <translation> is longer than %1 bytes, no row of a log</translation>
    </message>
    <message>
        <source>不是连续采集记录的表头</source>
        <translation> is not the header of a readings log</translation>
    </message>
    <message>
        <source>缺少表头: 文件是空的</source>
        <translation> has no header: the file is empty</translation>
    </message>
    <message>
        <source>的 %1 值 &quot;%2&quot; 不是温度</source>
        <translation>&apos;s %1 value &quot;%2&quot; is no temperature</translation>
    </message>
</context>
<context>
    <name>ReadingsSampler</name>
    <message>
        <source>站地址 &quot;%1&quot; 无效: 站地址须是 0 到 %2 的整数</source>
        <translation>Station address &quot;%1&quot; is not valid: a station address is a whole number from 0 to %2</translation>
    </message>
    <message>
        <source>没有站地址</source>
        <translation>No station address</translation>
    </message>
    <message>
        <source>站地址 0 让线路上所有模块同时应答, 不能与其他站地址一起采集</source>
        <translation>Station address 0 makes every module on the line answer at once: it cannot be read with other stations</translation>
    </message>
    <message>
        <source>最多同时采集 %1 个站</source>
        <translation>At most %1 stations can be read together</translation>
    </message>
</context>
<context>
    <name>ReadingsWindow</name>
    <message>
        <source>连续采集</source>
        <translation>Continuous readings</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>跟随最新</source>
        <translation>Follow newest</translation>
    </message>
    <message>
        <source>采集帧不进监视器</source>
        <translation>Keep frames out of monitor</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>CSV 文件: 每个采样一行</source>
        <translation>CSV file: one row a sample</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>地址无效: 站地址须是 0 到 %1 的整数</source>
        <translation>Address not valid: the station must be a whole number from 0 to %1</translation>
    </message>
    <message>
        <source>自动查找占用了串口</source>
        <translation>the port search took the port</translation>
    </message>
    <message>
        <source>连续采集已停止: %1</source>
        <translation>Readings stopped: %1</translation>
    </message>
    <message>
        <source>请先选择记录文件</source>
        <translation>Choose a log file first</translation>
    </message>
    <message>
        <source> 记录已停止。</source>
        <translation> Logging stopped.</translation>
    </message>
    <message>
        <source>选择记录文件</source>
        <translation>Choose log file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>文件 %1 已存在。
追加到其后, 还是覆盖它 (原有内容将丢失)?</source>
        <translation>The file %1 exists.
Append to it, or replace it (its contents will be lost)?</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Append</translation>
    </message>
    <message>
        <source>覆盖</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>采集中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>站地址 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>硬件编号 %1</source>
        <translation>hardware number %1</translation>
    </message>
    <message>
        <source>采样 %1 个</source>
        <translation>%1 sample(s)</translation>
    </message>
    <message>
        <source>记录到 %1</source>
        <translation>logging to %1</translation>
    </message>
    <message>
        <source>线路跟不上所设间隔: 采样一个接一个进行, 间隔以线路所需为准</source>
        <translation>the line is slower than the interval: samples follow one another as fast as the line allows</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>the port was lost</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>the port was closed</translation>
    </message>
    <message>
        <source>空: 主窗口的地址; 同一线路上的多个站: 1, 3, 17</source>
        <translation>Empty: the main window&apos;s address; several stations on one line: 1, 3, 17</translation>
    </message>
    <message>
        <source>扫描到的站</source>
        <translation>Scanned stations</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>没有扫描到的站: 请先用 工具 → 扫描总线… 找出线路上的模块</source>
        <translation>No scanned stations: find the modules on the line with Tools → Scan bus… first</translation>
    </message>
    <message>
        <source>读取已取消: 只显示了记录的前 %1 行</source>
        <translation>Reading cancelled: only the log&apos;s first %1 rows are shown</translation>
    </message>
    <message>
        <source>记录的最后一行不完整 (仍在写入, 或写入时中断), 未显示</source>
        <translation>The log&apos;s last row is incomplete (still being written, or cut short) and is not shown</translation>
    </message>
    <message>
        <source>采集记录 %1</source>
        <translation>Readings log %1</translation>
    </message>
    <message>
        <source>%1 个站</source>
        <translation>%1 stations</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>限值…</source>
        <translation>Limits…</translation>
    </message>
    <message>
        <source>光标处</source>
        <translation>At cursor</translation>
    </message>
    <message>
        <source>光标处: %1</source>
        <translation>At cursor: %1</translation>
    </message>
    <message>
        <source>当前: 最新采样; 最小/最大/平均: 图中所示 %1 – %2</source>
        <translation>Now: the newest sample; Min/Max/Mean: the chart&apos;s span %1 – %2</translation>
    </message>
    <message>
        <source>清除图表、统计和超限计数? 已采集的 %1 个采样将从窗口中消失 (记录文件不受影响)。</source>
        <translation>Clear the chart, the statistics and the limit counts? The %1 sample(s) taken leave the window (the log file keeps them).</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;PDF 文档 (*.pdf);;CSV 文件, 图中所示的采样 (*.csv)</source>
        <translation>PNG pictures (*.png);;PDF documents (*.pdf);;CSV files, the samples in the chart&apos;s span (*.csv)</translation>
    </message>
</context>
<context>
    <name>RequestEngine</name>
    <message>
        <source>无应答: 模块在 %1 ms 内没有应答</source>
        <translation>No answer: the module did not answer within %1 ms</translation>
    </message>
    <message>
        <source>(已去除适配器回显的请求 %1)</source>
        <translation>(removed the request echoed by the adapter %1)</translation>
    </message>
    <message>
        <source>(接收缓冲区已满 %1 字节: 其后收到的字节已丢弃，本次应答不完整)</source>
        <translation>(receive buffer full at %1 bytes: the bytes after them were discarded; this answer is incomplete)</translation>
    </message>
    <message>
        <source>(已丢弃线路上不属于任何请求的字节 %1)</source>
        <translation>(discarded bytes on the line that belong to no request: %1)</translation>
    </message>
    <message>
        <source>(已丢弃在请求到达模块之前就开始的应答 %1)</source>
        <translation>(discarded an answer that began before the request could reach the module: %1)</translation>
    </message>
    <message>
        <source>(已丢弃事务标识与请求不符的 Modbus TCP 应答 %1)</source>
        <translation>(Modbus TCP answer discarded, its transaction identifier is not the request&apos;s: %1)</translation>
    </message>
    <message>
        <source>(已丢弃报头无效的 Modbus TCP 数据 %1)</source>
        <translation>(Modbus TCP bytes with an invalid header discarded: %1)</translation>
    </message>
    <message>
        <source>(已丢弃未收完的 Modbus TCP 应答 %1)</source>
        <translation>(Unfinished Modbus TCP answer discarded: %1)</translation>
    </message>
    <message>
        <source>(Modbus TCP 端口: 请求带 MBAP 报头、以站地址为单元标识符、不带 CRC 发出; 监视器显示网络上的原样字节)</source>
        <translation>(Modbus TCP port: requests go with the MBAP header, the station as unit identifier and no CRC; the monitor shows the bytes as they went over the network)</translation>
    </message>
</context>
<context>
    <name>SavedLogLoader</name>
    <message>
        <source>正在读取采集记录…</source>
        <translation>Reading the readings log…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SecondsText</name>
    <message>
        <source>%1: &apos;%2&apos; is not a number of seconds from %3 to %4.</source>
        <translation>%1: &apos;%2&apos; is not a number of seconds from %3 to %4.</translation>
    </message>
</context>
<context>
    <name>SongFont</name>
    <message>
        <source>宋体</source>
        <comment>The window&apos;s font families, comma-separated, first choice first</comment>
        <translation>DejaVu Sans Condensed, Arial</translation>
    </message>
</context>
<context>
    <name>StationGroups</name>
    <message>
        <source>站 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source> · 硬件编号 %1</source>
        <translation> · hardware number %1</translation>
    </message>
</context>
<context>
    <name>TestRecord</name>
    <message>
        <source>测试记录</source>
        <translation>test record</translation>
    </message>
</context>
<context>
    <name>ValuePolicy</name>
    <message>
        <source>%1 到 %2 °C</source>
        <translation>%1 to %2 °C</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1: %2 超出模块的范围 %3</source>
        <translation>%1: %2 is outside the module&apos;s range %3</translation>
    </message>
    <message>
        <source>%1: %2 不是模块的可选值 (%3)</source>
        <translation>%1: %2 is not a value of the module (%3)</translation>
    </message>
    <message>
        <source>PC 端的串口不支持 %1 波特率</source>
        <translation>the PC&apos;s port cannot use %1 baud</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先选择通道</source>
        <translation>Choose a channel first</translation>
    </message>
    <message>
        <source>站地址无效，请输入数字</source>
        <translation>Station address not valid; enter a number</translation>
    </message>
    <message>
        <source>模块拒绝了设置: %1</source>
        <translation>The module refused the setting: %1</translation>
    </message>
    <message>
        <source>模块没有应答，设置未被确认</source>
        <translation>The module did not answer; the setting is not confirmed</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Port not open!</translation>
    </message>
    <message>
        <source>无法将监视内容保存到 %1: %2</source>
        <translation>Cannot save the monitor to %1: %2</translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Trying: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>收到: <byte value="xd"/>
    </source>
        <translation>Received: <byte value="xd"/>
    </translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Tried: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Search done!</translation>
    </message>
    <message>
        <source>检测已取消</source>
        <translation>Search cancelled</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>HTX7520调试软件</source>
        <translation>HTX7520 Test Tool</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>PC port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 stop bits are not supported</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>蓝色项都需要先选定通道</source>
        <translation>The items in blue need a channel chosen first</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址</source>
        <translation>Station address of the module to configure</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>PC端不支持43000 56000</source>
        <translation>The PC cannot use 43000 or 56000</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC has no 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware number</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Temperatures</translation>
    </message>
    <message>
        <source>CH%1读取</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>读取全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率
</source>
        <translation>This tool does not support 43000 baud
</translation>
    </message>
    <message>
        <source>设备温度</source>
        <translation>Cold junction</translation>
    </message>
    <message>
        <source>热电偶的冷端温度</source>
        <translation>Cold-junction temperature of the thermocouples</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>Input type</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>站地址设置值无效，请输入 %1 之间的数字</source>
        <translation>New station address not valid; enter a number from %1</translation>
    </message>
    <message>
        <source>偏移值无效，请输入 %1 之间的数字</source>
        <translation>Offset not valid; enter a number from %1</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>版权所有 (C) HTX7520 调试软件，保留所有权利。未经许可，不得复制或传播。</source>
        <translation>Copyright (C) HTX7520 Test Tool. All rights reserved. Not to be copied or passed on without permission.</translation>
    </message>
</context>
</TS>
