#!/usr/bin/python3
"""An independent Modbus RTU slave for the command line's tests: pymodbus's
serial server with holding registers set from the command line, or with
--tcp its TCP server speaking RTU frames, as a serial device server passes
them, or with --modbus-tcp its Modbus TCP server (MBAP header, no CRC), as
a gateway speaks, on a free loopback port.

pymodbus opens its port by name, as the tool does, and a pseudo-terminal's
master side has none; so two pseudo-terminals are joined master to master,
and the server and the tool each open one of the slave sides.

Usage: modbuspeer.py [--tcp | --modbus-tcp] STATION [ADDRESS=VALUE ...]
Prints "modbuspeer: ready on DEVICE" for the tool's side (tcp://127.0.0.1:PORT
with --tcp, modbus-tcp://127.0.0.1:PORT with --modbus-tcp). Standard input takes "get ADDRESS", answered with
"modbuspeer: ADDRESS VALUE".
"""
import asyncio
import logging
import os
import select
import socket
import sys
import threading
import tty

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncSerialServer, StartAsyncTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

REGISTERS = 0x400  # the module's registers end below 0x0302
RATE = 9600


def joined_ptys():
    """Two pseudo-terminals whose masters copy to each other; their slave
    paths."""
    ends = [os.openpty() for _ in range(2)]
    for master, slave in ends:
        tty.setraw(slave)
    masters = [master for master, _ in ends]

    def copy():
        while True:
            readable, _, _ = select.select(masters, [], [])
            for source in readable:
                try:
                    data = os.read(source, 4096)
                except OSError:
                    # Nobody holds the slave side yet, or it was let go.
                    continue
                target = masters[1] if source == masters[0] else masters[0]
                os.write(target, data)

    threading.Thread(target=copy, daemon=True).start()
    return [os.ttyname(slave) for _, slave in ends], ends


def answer_commands(context, station):
    for line in sys.stdin:
        words = line.split()
        if len(words) == 2 and words[0] == "get":
            address = int(words[1], 0)
            value = context[station].getValues(3, address, count=1)[0]
            print(f"modbuspeer: {address} {value}", flush=True)


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    # pymodbus logs every client that goes away as an error; the tool
    # closes its connection after each command.
    logging.disable(logging.ERROR)
    arguments = sys.argv[1:]
    framers = {"--tcp": ("tcp", ModbusRtuFramer), "--modbus-tcp": ("modbus-tcp", ModbusSocketFramer)}
    over_tcp = framers.get(arguments[0]) if arguments else None
    if over_tcp:
        arguments = arguments[1:]
    station = int(arguments[0])
    block = ModbusSequentialDataBlock(0, [0] * REGISTERS)
    for assignment in arguments[1:]:
        address, value = (int(part, 0) for part in assignment.split("="))
        block.setValues(address, [value & 0xFFFF])
    # zero_mode: register n is address n on the line, as the module has it.
    context = ModbusServerContext(slaves={station: ModbusSlaveContext(hr=block, zero_mode=True)},
                                  single=False)
    threading.Thread(target=answer_commands, args=(context, station), daemon=True).start()
    if over_tcp:
        scheme, framer = over_tcp
        asyncio.run(serve_tcp(context, free_loopback_port(), scheme, framer))
        return
    (server_side, tool_side), _ = joined_ptys()
    print(f"modbuspeer: ready on {tool_side}", flush=True)
    asyncio.run(StartAsyncSerialServer(context=context, framer=ModbusRtuFramer, port=server_side,
                                       baudrate=RATE, timeout=0.005))


async def serve_tcp(context, port, scheme, framer):
    async def tell_ready():
        # Said once the server listens, so that the tool never finds the
        # port closed.
        while True:
            try:
                _, writer = await asyncio.open_connection("127.0.0.1", port)
            except OSError:
                await asyncio.sleep(0.01)
                continue
            writer.close()
            print(f"modbuspeer: ready on {scheme}://127.0.0.1:{port}", flush=True)
            return

    asyncio.get_running_loop().create_task(tell_ready())
    await StartAsyncTcpServer(context=context, framer=framer, address=("127.0.0.1", port))


if __name__ == "__main__":
    main()
