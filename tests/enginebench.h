#pragma once

// The module link, as the window holds it, over the fake serial library with
// the module model answering on the line, on a virtual clock: when an answer
// is taken and when a request gives up is exact.
#include "ccomm.h"
#include "devicefunctions.h"
#include "fakeserialbackend.h"
#include "framecodec.h"
#include "modulebus.h"
#include "modulelink.h"
#include "modulemodel.h"
#include "requestengine.h"
#include "virtualclock.h"

#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>

namespace EngineTesting {

constexpr int Port = 1;
constexpr long BaudRate = 9600;
constexpr char Parity = 'N';
constexpr std::int32_t Station = 1;
// The module's answer lands this long after the request is written: its
// eight bytes take 8.3 ms on the line at 9600 baud, then the module turns
// round. Sooner would be an answer that began before the module heard the
// request.
constexpr std::uint32_t TurnaroundMs = 15;
constexpr std::chrono::minutes Limit{1};

inline ByteArray bytes(const QString &hex)
{
    return Module1::GetByteArrForHexString(hex, QStringLiteral(" "));
}

inline ByteArray frame(const QString &hex)
{
    return Module1::FrameWithCRC(hex);
}

// What the line does with a request instead of the module's own answer; Bus:
// the modules of the bus answer, the module alone is not on the line.
enum class Line { Module, Silent, Fixed, EchoThenModule, Bus };

class EngineBench
{
public:
    ScopedFakeBackend backend;
    VirtualClock clock;
    ModuleLink link;
    cComm &comm = *link.Comm();
    QPointer<RequestEngine> engine{link.Engine()};
    ModuleModel module;
    ModuleBus bus;
    QStringList monitor;
    std::vector<std::uint32_t> writtenAt;
    Line line = Line::Module;
    ByteArray fixedAnswer;

    EngineBench()
    {
        backend.fake.OpenablePorts = {Port};
        comm.SetTickSource(clock.TickSource());
        clock.WatchAll(&link);
        clock.WatchAll(engine.get());
        QObject::connect(engine.get(), &RequestEngine::MonitorEntry, engine.get(),
                         [this](const QString &text) { monitor << text; });
        backend.fake.OnWrite = [this](int port, const ByteArray &request) { Answer(port, request); };
        link.Open({Port, BaudRate, 0, 0});
    }

    // The whole answer lands at once, a turnaround after the request.
    void Answer(int port, const ByteArray &request)
    {
        writtenAt.push_back(clock.Now());
        ByteArray answer;
        switch (line) {
        case Line::Silent: return;
        case Line::Fixed: answer = fixedAnswer; break;
        case Line::Bus: answer = bus.HandleFrame(request, BaudRate, Parity).Bytes(); break;
        case Line::EchoThenModule: answer = request; [[fallthrough]];
        case Line::Module:
            for (const ByteArray &piece : module.HandleFrame(request).Pieces)
                answer.insert(answer.end(), piece.begin(), piece.end());
            break;
        }
        if (!answer.empty())
            clock.At(clock.Now() + TurnaroundMs, [this, port, answer] { backend.fake.QueueRead(port, answer); });
    }

    // A module on the bus at its station, with its own hardware number.
    ModuleModel &AddModule(std::uint16_t station, std::uint16_t hardwareNumber)
    {
        ModuleModel &module = bus.Add(station);
        ModuleLineSettings settings;
        settings.Address = station;
        module.Registers().SetLineSettings(settings);
        module.Registers().SetHardwareNumber(hardwareNumber);
        return module;
    }

    std::unique_ptr<DeviceReply> Submit(std::vector<DeviceFunctions::DeviceRequest> requests)
    {
        return std::unique_ptr<DeviceReply>(engine->Submit(std::move(requests)));
    }

    bool Finish(DeviceReply &reply)
    {
        return clock.AdvanceUntil([&reply] { return reply.IsFinished(); }, Limit);
    }

    QStringList Written() const
    {
        QStringList frames;
        for (const auto &[port, frame] : backend.fake.Written)
            frames << Module1::GetHEXString(frame);
        return frames;
    }
};

} // namespace EngineTesting
