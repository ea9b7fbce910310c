/*
 * Passes one request to the modules that hear the line and works out what the line carries back. A
 * frame goes through three steps: modules are picked by rate and parity, each one handles the
 * request, and their answers are merged into one. The modules share no state here, so an answer
 * depends on the others only in that last step.
 */
#include "modulebus.h"

#include <algorithm>

namespace {

// The wired-AND of two answers that start together: where one is longer, its
// bytes go on alone.
void mergeInto(ByteArray &line, const ByteArray &answer)
{
    // Only the overlap is merged: 0x0F against 0x3C leaves 0x0C.
    const std::size_t common = std::min(line.size(), answer.size());
    for (std::size_t i = 0; i < common; ++i)
        line[i] &= answer[i];
    if (answer.size() > common)
        line.insert(line.end(), answer.begin() + static_cast<std::ptrdiff_t>(common), answer.end());
}

} // namespace

ModuleModel &ModuleBus::Add(std::uint32_t seed)
{
    // Each module is allocated on its own, so the returned reference stays valid when later
    // additions make the vector grow.
    m_modules.push_back(std::make_unique<ModuleModel>(seed));
    return *m_modules.back();
}

std::vector<ModuleModel *> ModuleBus::AtStation(std::uint16_t station)
{
    std::vector<ModuleModel *> found;
    for (const auto &module : m_modules) {
        if (module->ActiveSettings().Address == station)
            found.push_back(module.get());
    }
    return found;
}

std::vector<ModuleModel *> ModuleBus::Hearing(long baudRate, char parity)
{
    std::vector<ModuleModel *> hearing;
    for (const auto &module : m_modules) {
        const ModuleLineSettings &own = module->ActiveSettings();
        if (own.BaudRate() == baudRate && own.Parity() == parity)
            hearing.push_back(module.get());
    }
    return hearing;
}

void ModuleBus::Advance(std::chrono::milliseconds step)
{
    for (const auto &module : m_modules)
        module->Advance(step);
}

ModuleAnswer ModuleBus::HandleFrame(const ByteArray &request, long baudRate, char parity)
{
    // The listeners are picked before any of them handles the frame, so a request that changes
    // line settings cannot alter who hears it.
    return HandleFrame(Hearing(baudRate, parity), request);
}

ModuleAnswer ModuleBus::HandleFrame(const std::vector<ModuleModel *> &hearing, const ByteArray &request)
{
    std::vector<ModuleAnswer> answers;
    for (ModuleModel *module : hearing)
        answers.push_back(module->HandleFrame(request));
    return Collide(answers);
}

ModuleAnswer ModuleBus::Collide(const std::vector<ModuleAnswer> &answers)
{
    std::vector<const ModuleAnswer *> sent;
    for (const ModuleAnswer &answer : answers) {
        // The first hang-up in module order wins, and its downtime is the one that counts.
        if (answer.HangUp)
            return answer;
        if (!answer.IsSilent())
            sent.push_back(&answer);
    }
    if (sent.empty())
        return {};
    if (sent.size() == 1)
        return *sent.front();
    ModuleAnswer collided;
    ByteArray line = sent.front()->Bytes();
    for (auto it = sent.begin() + 1; it != sent.end(); ++it)
        mergeInto(line, (*it)->Bytes());
    collided.Pieces.push_back(std::move(line));
    collided.Flood = std::any_of(sent.begin(), sent.end(), [](const ModuleAnswer *answer) { return answer->Flood; });
    return collided;
}
