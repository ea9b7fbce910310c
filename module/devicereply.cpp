/*
 * Keeps a program's requests, collects their outcomes in order and words a failure for the user.
 * The number of outcomes is also the index of the next request, so Record must be called once per
 * request, in list order. Cancel only sets a flag: a cancelled request still needs its outcome
 * recorded before the reply counts as finished.
 */
#include "devicereply.h"

#include "answercheck.h"

#include <QCoreApplication>

QString RequestErrorText(RequestError error)
{
    switch (error) {
    case RequestError::None: return {};
    case RequestError::PortClosed: return QCoreApplication::translate("DeviceReply", "串口未打开");
    case RequestError::SearchRunning: return QCoreApplication::translate("DeviceReply", "正在自动查找，串口被占用");
    case RequestError::NoAnswer: return QCoreApplication::translate("DeviceReply", "模块无应答");
    case RequestError::Exception: return QCoreApplication::translate("DeviceReply", "模块拒绝");
    case RequestError::InvalidAnswer: return QCoreApplication::translate("DeviceReply", "应答无效");
    case RequestError::Cancelled: return QCoreApplication::translate("DeviceReply", "已取消");
    }
    return {};
}

QString RequestOutcome::ErrorText() const
{
    if (Error == RequestError::Exception)
        return RequestErrorText(Error) + QStringLiteral(": ") + AnswerCheck::ExceptionMeaning(ExceptionCode);
    if (Error == RequestError::InvalidAnswer && !Detail.isEmpty())
        return Detail;
    return RequestErrorText(Error);
}

DeviceReply::DeviceReply(std::vector<DeviceFunctions::DeviceRequest> requests, QObject *parent)
    : QObject(parent)
    , m_requests(std::move(requests))
{
}

void DeviceReply::Cancel()
{
    m_cancelRequested = true;
}

void DeviceReply::Record(RequestOutcome outcome)
{
    // An outcome after the last one is dropped, so Finished is emitted once. An empty list is
    // finished from the start and never emits it.
    if (IsFinished())
        return;
    m_outcomes.push_back(std::move(outcome));
    emit Progress(static_cast<int>(m_outcomes.size()), static_cast<int>(m_requests.size()));
    if (IsFinished())
        emit Finished();
}
