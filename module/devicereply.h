#pragma once

#include "bytearray.h"
#include "devicefunctions.h"

#include <QObject>
#include <QString>

#include <vector>

// Why a program's request has no value.
enum class RequestError {
    None,
    PortClosed,    // the port was not open, or was closed or lost meanwhile
    SearchRunning, // the port search holds the line
    NoAnswer,      // nothing came within the time the line needs
    Exception,     // the module refused (see ExceptionCode)
    InvalidAnswer, // bytes came, but not this request's answer (see Verdict)
    Cancelled,
};

QString RequestErrorText(RequestError error);

// The outcome of one request of a program.
struct RequestOutcome
{
    DeviceFunctions::DeviceRequest Request;
    RequestError Error = RequestError::None;
    std::uint8_t ExceptionCode = 0;
    // For InvalidAnswer, why the bytes were not taken.
    QString Detail;
    // The answer as checked (without an adapter's echo); empty with no answer.
    ByteArray Answer;
    DeviceFunctions::DecodedAnswer Value;

    bool Ok() const { return Error == RequestError::None; }
    // The error as a sentence for the user.
    QString ErrorText() const;
};

// A program's list of requests, answered in order; the program owns it and
// may delete it at any time, which drops its requests still waiting.
class DeviceReply : public QObject
{
    Q_OBJECT

public:
    explicit DeviceReply(std::vector<DeviceFunctions::DeviceRequest> requests, QObject *parent = nullptr);

    const std::vector<DeviceFunctions::DeviceRequest> &Requests() const { return m_requests; }
    const std::vector<RequestOutcome> &Outcomes() const { return m_outcomes; }
    bool IsFinished() const { return m_outcomes.size() == m_requests.size(); }
    // Requests not yet on the line end as Cancelled; the one on the line
    // finishes first.
    void Cancel();
    bool CancelRequested() const { return m_cancelRequested; }
    // A program that polls can keep its frames out of the monitor; a request
    // that fails is logged with its frames all the same.
    void SetFramesLogged(bool logged) { m_framesLogged = logged; }
    bool FramesLogged() const { return m_framesLogged; }

    // For the engine.
    const DeviceFunctions::DeviceRequest &NextRequest() const { return m_requests[m_outcomes.size()]; }
    void Record(RequestOutcome outcome);

signals:
    void Progress(int done, int total);
    void Finished();

private:
    std::vector<DeviceFunctions::DeviceRequest> m_requests;
    std::vector<RequestOutcome> m_outcomes;
    bool m_cancelRequested = false;
    bool m_framesLogged = true;
};
