<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>ArgumentParser</name>
    <message>
        <source>%1 needs a value.</source>
        <translation>%1 需要一个值。</translation>
    </message>
    <message>
        <source>--port is needed: a COM number (3 or COM3), a device path, tcp://HOST:PORT or modbus-tcp://HOST[:PORT].</source>
        <translation>需要 --port: COM 号 (3 或 COM3)、设备路径、tcp://主机:端口 或 modbus-tcp://主机[:端口]。</translation>
    </message>
    <message>
        <source>--port: the port is empty.</source>
        <translation>--port: 端口为空。</translation>
    </message>
    <message>
        <source>--baud: &apos;%1&apos; is not one of the module&apos;s rates (%2).</source>
        <translation>--baud: &apos;%1&apos; 不是模块的波特率之一 (%2)。</translation>
    </message>
    <message>
        <source>--parity: &apos;%1&apos; is not none, odd or even.</source>
        <translation>--parity: &apos;%1&apos; 不是 none、odd 或 even。</translation>
    </message>
    <message>
        <source>--stop: a PC port cannot use 1.5 stop bits; use 1 or 2.</source>
        <translation>--stop: PC 串口不能使用 1.5 个停止位；请用 1 或 2。</translation>
    </message>
    <message>
        <source>--stop: &apos;%1&apos; is not 1 or 2.</source>
        <translation>--stop: &apos;%1&apos; 不是 1 或 2。</translation>
    </message>
    <message>
        <source>--station: &apos;%1&apos; is not 0 to %2.</source>
        <translation>--station: &apos;%1&apos; 不在 0 到 %2 之间。</translation>
    </message>
    <message>
        <source>--timeout: &apos;%1&apos; is not 0 to %2 ms.</source>
        <translation>--timeout: &apos;%1&apos; 不在 0 到 %2 毫秒之间。</translation>
    </message>
    <message>
        <source>--json and --csv do not go together.</source>
        <translation>--json 和 --csv 不能同时使用。</translation>
    </message>
    <message>
        <source>--channel: &apos;%1&apos; is not 1 to 10.</source>
        <translation>--channel: &apos;%1&apos; 不在 1 到 10 之间。</translation>
    </message>
    <message>
        <source>--groups: &apos;%1&apos; is not one of %2.</source>
        <translation>--groups: &apos;%1&apos; 不是 %2 之一。</translation>
    </message>
    <message>
        <source>--groups: no group named.</source>
        <translation>--groups: 没有指定任何组。</translation>
    </message>
    <message>
        <source>--new-station: &apos;%1&apos; is not a whole number.</source>
        <translation>--new-station: &apos;%1&apos; 不是整数。</translation>
    </message>
    <message>
        <source>--%1: &apos;%2&apos; is not %3 to %4.</source>
        <translation>--%1: &apos;%2&apos; 不在 %3 到 %4 之间。</translation>
    </message>
    <message>
        <source>--from %1 is after --to %2.</source>
        <translation>--from %1 在 --to %2 之后。</translation>
    </message>
    <message>
        <source>log needs --interval and --csv.</source>
        <translation>log 需要 --interval 和 --csv。</translation>
    </message>
    <message>
        <source>--csv: the file name is empty.</source>
        <translation>--csv: 文件名为空。</translation>
    </message>
    <message>
        <source>%1 needs %2.</source>
        <translation>%1 需要 %2。</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>多余的参数 &apos;%1&apos;。</translation>
    </message>
    <message>
        <source>profile: &apos;%1&apos; is not save, apply or verify.</source>
        <translation>profile: &apos;%1&apos; 不是 save、apply 或 verify。</translation>
    </message>
    <message>
        <source>No command given.</source>
        <translation>没有给出命令。</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a command of %2.</source>
        <translation>&apos;%1&apos; 不是 %2 的命令。</translation>
    </message>
</context>
<context>
    <name>CalibrateCommand</name>
    <message>
        <source>Calibration cancelled; no offset was written.</source>
        <translation>校准已取消, 没有写入偏移值。</translation>
    </message>
    <message>
        <source>Calibration cancelled; offsets written: %1.</source>
        <translation>校准已取消, 已写入的偏移值: %1。</translation>
    </message>
    <message>
        <source>Nothing was written; --confirm writes the offsets shown.</source>
        <translation>没有写入任何值; 加 --confirm 写入所示的偏移值。</translation>
    </message>
    <message>
        <source>--channels: &apos;%1&apos; is not a list of channels 1 to 10, each once (1,3,5 or 1-4).</source>
        <translation>--channels: &apos;%1&apos; 不是 1 到 10 的通道列表 (每个通道一次，如 1,3,5 或 1-4)。</translation>
    </message>
    <message>
        <source>calibrate needs --reference: the temperature the reference applies, in degrees.</source>
        <translation>calibrate 需要 --reference: 参考源给出的温度 (度)。</translation>
    </message>
    <message>
        <source>--reference: &apos;%1&apos; is not a temperature in degrees.</source>
        <translation>--reference: &apos;%1&apos; 不是以度为单位的温度。</translation>
    </message>
    <message>
        <source>--reference: %1 temperatures for %2 channels; give one for all or one per channel.</source>
        <translation>--reference: %2 个通道给了 %1 个温度；请给一个 (用于全部通道) 或每个通道一个。</translation>
    </message>
    <message>
        <source>--samples: &apos;%1&apos; is not %2 to %3.</source>
        <translation>--samples: &apos;%1&apos; 不在 %2 到 %3 之间。</translation>
    </message>
    <message>
        <source>--%1: &apos;%2&apos; is not 0 to %3 degrees.</source>
        <translation>--%1: &apos;%2&apos; 不在 0 到 %3 度之间。</translation>
    </message>
    <message>
        <source>calibrate: --station 0 would write every module&apos;s offsets; give the module&apos;s own station.</source>
        <translation>calibrate: --station 0 会写入线上每个模块的偏移值；请给出该模块自己的站地址。</translation>
    </message>
    <message>
        <source>--record: the file name is empty.</source>
        <translation>--record: 文件名为空。</translation>
    </message>
    <message>
        <source>--pdf: the file name is empty.</source>
        <translation>--pdf: 文件名为空。</translation>
    </message>
</context>
<context>
    <name>EnglishText</name>
    <message>
        <source>Station %1 did not answer: check the station address, the line settings (--baud, --parity, --stop) and the wiring.</source>
        <translation>站 %1 没有应答: 请检查站地址、通信参数 (--baud, --parity, --stop) 和接线。</translation>
    </message>
    <message>
        <source>Station %1 refused the request with exception %2: %3.</source>
        <translation>站 %1 以异常码 %2 拒绝了请求: %3。</translation>
    </message>
    <message>
        <source>Station %1 gave an answer that is not the answer to the request (a damaged frame, another station or noise on the line).</source>
        <translation>站 %1 的应答与请求不符 (帧损坏、其他站或线路干扰)。</translation>
    </message>
    <message>
        <source>The port was closed or lost before station %1 answered.</source>
        <translation>站 %1 应答之前串口已关闭或已断开。</translation>
    </message>
    <message>
        <source>The request to station %1 was not carried out: %2.</source>
        <translation>对站 %1 的请求没有执行: %2。</translation>
    </message>
    <message>
        <source>Station %1 holds %2 for %3, which is no value of the module&apos;s list.</source>
        <translation>站 %1 的 %3 为 %2，不在模块的列表中。</translation>
    </message>
</context>
<context>
    <name>Interruption</name>
    <message>
        <source>Interrupted by %1: %2</source>
        <translation>被 %1 中断: %2</translation>
    </message>
</context>
<context>
    <name>LogCommand</name>
    <message>
        <source>The readings ended: %1.</source>
        <translation>采集结束: %1。</translation>
    </message>
    <message>
        <source>%1 cannot be written any more (%2); the log ends after its last whole row.</source>
        <translation>%1 无法再写入 (%2)，记录在最后一整行后结束。</translation>
    </message>
    <message>
        <source>Station %1: %2 of %3 samples failed, the first at %4, the last at %5; %6 holds them as missing.</source>
        <translation>站 %1: %3 个采样中 %2 个失败，第一个在 %4，最后一个在 %5；%6 将其记为缺失。</translation>
    </message>
    <message>
        <source>Station %1: no sample was taken within --duration; %2 has no new row.</source>
        <translation>站 %1: 在 --duration 内没有采到任何样本；%2 没有新增记录。</translation>
    </message>
</context>
<context>
    <name>ModuleLine</name>
    <message>
        <source>%1: the device server closed the connection.</source>
        <translation>%1: 设备服务器关闭了连接。</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>received</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>%1: the gateway closed the connection.</source>
        <translation>%1: 网关关闭了连接。</translation>
    </message>
</context>
<context>
    <name>PdfModule</name>
    <message>
        <source>--pdf: the PDF writer %1 cannot be loaded: %2. Nothing was measured.</source>
        <translation>--pdf: 无法加载 PDF 写入模块 %1: %2。未进行任何测量。</translation>
    </message>
    <message>
        <source>--pdf: the PDF writer %1 belongs to another version of htx7520-cli; install the program again. Nothing was measured.</source>
        <translation>--pdf: PDF 写入模块 %1 属于另一版本的 htx7520-cli, 请重新安装本程序。未进行任何测量。</translation>
    </message>
    <message>
        <source>--pdf: the PDF writer is missing (looked for %1); the program is not completely installed. Nothing was measured.</source>
        <translation>--pdf: 缺少 PDF 写入模块 (已查找 %1), 程序未完整安装。未进行任何测量。</translation>
    </message>
</context>
<context>
    <name>ProfileCommands</name>
    <message>
        <source>%1 is not a profile this tool reads: %2.</source>
        <translation>%1 不是本工具能读取的配置文件: %2。</translation>
    </message>
    <message>
        <source> No profile was written.</source>
        <translation> 没有写入配置文件。</translation>
    </message>
    <message>
        <source>The profile %1 cannot be written: %2</source>
        <translation>配置文件 %1 无法写入: %2</translation>
    </message>
    <message>
        <source>Station %1 did not give every value; %2 leaves them out.</source>
        <translation>站 %1 没有给出全部值；%2 中不含这些值。</translation>
    </message>
    <message>
        <source>Station %1: %2 value(s) of the profile were not confirmed (see the result column).</source>
        <translation>站 %1: 配置文件中有 %2 项没有确认 (见结果列)。</translation>
    </message>
    <message>
        <source>Station %1 differs from %2 in: %3.</source>
        <translation>站 %1 与 %2 不同之处: %3。</translation>
    </message>
    <message>
        <source>--new-station goes with --groups station.</source>
        <translation>--new-station 须与 --groups station 一起使用。</translation>
    </message>
    <message>
        <source>The profile holds station address %1 and the module is at station %2: the station group would move the module to %1. Name the address it is to have with --new-station N.</source>
        <translation>配置文件中的站地址是 %1，模块在站 %2: 写入 station 组会把模块移到站 %1。请用 --new-station N 指定模块要用的站地址。</translation>
    </message>
    <message>
        <source>%1 keeps values the module should not hold; it cannot be applied or verified until they are corrected: %2.</source>
        <translation>%1 保存了模块不应有的值；改正之前该文件无法用于 apply 或 verify: %2。</translation>
    </message>
    <message>
        <source>Every module on the line takes up the new station address and line settings at its next restart (&apos;restart&apos;).</source>
        <translation>线路上的每个模块都在下次重启 (&apos;restart&apos;) 后使用新的站地址和通信参数。</translation>
    </message>
    <message>
        <source>station %1 at %2 baud, parity %3, %4 stop bit(s)</source>
        <translation>站 %1，%2 波特，校验 %3，%4 个停止位</translation>
    </message>
    <message>
        <source>Station %1 did not answer: the apply stopped after its first value, the rest were not sent.</source>
        <translation>站 %1 没有应答：写入在第一个值之后停止，其余的值没有发出。</translation>
    </message>
    <message>
        <source>Station %1: %2 value(s) written and confirmed.</source>
        <translation>站 %1：已写入并确认 %2 个值。</translation>
    </message>
    <message>
        <source>Station %1 takes up the new station address and line settings at its next restart (&apos;restart&apos;, or apply with --restart).</source>
        <translation>站 %1 在下次重启 (&apos;restart&apos;，或 apply 加 --restart) 后使用新的站地址和通信参数。</translation>
    </message>
    <message>
        <source>Station %1 was not restarted: whether it took its new station address and line settings is not known (&apos;get&apos; them first).</source>
        <translation>站 %1 没有重启：不能确定它是否已接受新的站地址和通信参数 (请先用 &apos;get&apos; 读取)。</translation>
    </message>
    <message>
        <source> Station %1 was not restarted; it takes up its new settings at its next restart.</source>
        <translation> 站 %1 没有重启；它在下次重启后使用新设置。</translation>
    </message>
    <message>
        <source>Station %1 was restarted, but the port does not open at %2: %3</source>
        <translation>站 %1 已重启，但端口无法以 %2 打开：%3</translation>
    </message>
    <message>
        <source>Station %1 was restarted, but nothing answers at %2: %3</source>
        <translation>站 %1 已重启，但在 %2 下没有应答：%3</translation>
    </message>
    <message>
        <source>Station %1 was restarted, but at %2 answers hardware number %3, not %4: another module.</source>
        <translation>站 %1 已重启，但在 %2 下应答的硬件编号是 %3，不是 %4：那是另一个模块。</translation>
    </message>
    <message>
        <source>Station %1 was restarted and answers at %2, hardware number %3.</source>
        <translation>站 %1 已重启，在 %2 下应答，硬件编号 %3。</translation>
    </message>
    <message>
        <source>profile apply --restart goes with --groups station or line: only they are taken up at a restart.</source>
        <translation>profile apply --restart 须与 --groups station 或 line 一起使用：只有它们在重启时生效。</translation>
    </message>
    <message>
        <source>profile verify writes nothing; --confirm, --all-modules, --force, --new-station and --restart go with apply.</source>
        <translation>profile verify 不写入任何值；--confirm、--all-modules、--force、--new-station 和 --restart 用于 apply。</translation>
    </message>
    <message>
        <source>%1 holds no value of the groups chosen; nothing was sent (see --groups).</source>
        <translation>%1 中没有所选组的值；没有发送任何内容 (见 --groups)。</translation>
    </message>
    <message>
        <source>profile save keeps the whole configuration; --groups goes with apply and verify, --confirm, --all-modules, --new-station and --restart with apply.</source>
        <translation>profile save 保存全部配置；--groups 用于 apply 和 verify，--confirm、--all-modules、--new-station 和 --restart 用于 apply。</translation>
    </message>
    <message>
        <source>%1 exists already; add --force to replace it.</source>
        <translation>%1 已存在；加 --force 才会替换它。</translation>
    </message>
    <message>
        <source>no profile was written.</source>
        <translation>没有写入配置文件。</translation>
    </message>
    <message>
        <source>%1 of %2 value(s) confirmed; the result column tells which were written.</source>
        <translation>%2 个值中 %1 个已确认；结果列说明哪些已写入。</translation>
    </message>
    <message>
        <source>the values not read are marked so in the result column.</source>
        <translation>未读取的值在结果列中已注明。</translation>
    </message>
</context>
<context>
    <name>ScanCommand</name>
    <message>
        <source>station %1 (%2 to %3), %4 found</source>
        <translation>站 %1 (%2 到 %3)，已找到 %4 个</translation>
    </message>
    <message>
        <source>The scan stopped before station %1: %2.</source>
        <translation>扫描在站 %1 之前中止: %2。</translation>
    </message>
    <message>
        <source>No module answered at stations %1 to %2.</source>
        <translation>站 %1 到 %2 都没有模块应答。</translation>
    </message>
    <message>
        <source>the scan of stations %1 to %2 stopped; %3 module(s) found so far.</source>
        <translation>站 %1 到 %2 的扫描已停止；此前找到 %3 个模块。</translation>
    </message>
</context>
<context>
    <name>SearchCommand</name>
    <message>
        <source>COM%1 at %2 baud (step %3 of %4)</source>
        <translation>COM%1，波特率 %2 (第 %3 步，共 %4 步)</translation>
    </message>
    <message>
        <source>No module answered on any port at any rate (one stop bit, no parity).</source>
        <translation>所有端口和波特率都没有模块应答 (1 位停止位，无校验)。</translation>
    </message>
    <message>
        <source>the search stopped at COM%1, %2 baud; no module was found before.</source>
        <translation>查找停在 COM%1、%2 波特率；此前没有找到模块。</translation>
    </message>
</context>
<context>
    <name>SecondsText</name>
    <message>
        <source>%1: &apos;%2&apos; is not a number of seconds from %3 to %4.</source>
        <translation>%1: &apos;%2&apos; 不是 %3 到 %4 之间的秒数。</translation>
    </message>
</context>
<context>
    <name>ValueCommands</name>
    <message>
        <source>Station %1: %2 %3.</source>
        <translation>站 %1: %2 %3。</translation>
    </message>
    <message>
        <source>get: &apos;%1&apos; is not a setting (%2); see --help.</source>
        <translation>get: &apos;%1&apos; 不是设置项 (%2)；见 --help。</translation>
    </message>
    <message>
        <source>get: %1 is not per channel; --channel does not go with it.</source>
        <translation>get: %1 不按通道设置；不能与 --channel 一起使用。</translation>
    </message>
    <message>
        <source>set: &apos;%1&apos; is not a setting (%2); see --help.</source>
        <translation>set: &apos;%1&apos; 不是设置项 (%2)；见 --help。</translation>
    </message>
    <message>
        <source>set %1 needs --channel 1 to 10.</source>
        <translation>set %1 需要 --channel 1 到 10。</translation>
    </message>
    <message>
        <source>set: %1 is not per channel; --channel does not go with it.</source>
        <translation>set: %1 不按通道设置；不能与 --channel 一起使用。</translation>
    </message>
    <message>
        <source>set %1: %2</source>
        <translation>set %1: %2</translation>
    </message>
    <message>
        <source>Station %1: %2 was not written.</source>
        <translation>站 %1: %2 没有写入。</translation>
    </message>
    <message>
        <source>The module takes up the new %1 at its next restart (&apos;restart&apos;).</source>
        <translation>模块在下次重启 (&apos;restart&apos;) 后使用新的 %1。</translation>
    </message>
    <message>
        <source>Every module on the line takes up the new %1 at its next restart (&apos;restart&apos;).</source>
        <translation>线路上的每个模块都在下次重启 (&apos;restart&apos;) 后使用新的 %1。</translation>
    </message>
    <message>
        <source>%1 was not written.</source>
        <translation>%1 没有写入。</translation>
    </message>
    <message>
        <source>%1 was written first (see the result column).</source>
        <translation>%1 已先写入 (见结果列)。</translation>
    </message>
</context>
<context>
    <name>WriteGuard</name>
    <message>
        <source>%1: after its next restart the module is out of the PC&apos;s reach. Add --force to write it all the same.</source>
        <translation>%1: 模块下次重启后 PC 将无法再与它通信。如仍要写入，请加 --force。</translation>
    </message>
    <message>
        <source>%1: --all-modules goes only with --station 0 and a new station address or line settings.</source>
        <translation>%1: --all-modules 只用于 --station 0 且写入站地址或通信参数时。</translation>
    </message>
    <message>
        <source>%1 at station 0 reaches every module on the line: each would take it and answer only at it after its next restart. Add --all-modules to write it to every module, or name the module&apos;s own station.</source>
        <translation>%1 发往站 0 会到达线路上的每个模块: 每个模块都会采用它，并在下次重启后只在新设置下应答。如要写入每个模块，请加 --all-modules；否则请指定模块自己的站地址。</translation>
    </message>
    <message>
        <source>%1 needs --confirm: after its next restart the module answers only at the new station address and line settings, so a script must then use them too.</source>
        <translation>%1 需要 --confirm: 模块下次重启后只在新的站地址和通信参数下应答，脚本之后也必须使用它们。</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1。</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source> See htx7520-cli --help.</source>
        <translation> 见 htx7520-cli --help。</translation>
    </message>
</context>
</TS>
