#include "registermodel.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <modbus.h>
#include <optional>

namespace sim {

namespace {

constexpr int ParameterRegistersPerSheet = 2 * RegisterModel::ParametersPerSheet;
constexpr int ModuleEnd = RegisterModel::ModuleBase + RegisterModel::ModuleCount * RegisterModel::RegistersPerModule;
constexpr std::size_t ParameterSetSize = RegisterModel::SheetBases.size() * ParameterRegistersPerSheet;
// Unit 255 has the set after the modules' sets.
constexpr std::size_t ParameterSetCount = RegisterModel::ModuleCount + 1;

// Modules whose tare exceeds their load, so the program meets negative nets
// in the first block it polls (module 2) and further out.
bool hasNegativeNet(int m)
{
    return m == 2 || m == 17 || m == 33 || m == 50;
}

std::int32_t baseGross(int m)
{
    // An emptied hopper whose zero has drifted: a negative gross as well.
    return m == 33 ? -600 : 2000 + 500 * m;
}

std::int32_t tare(int m)
{
    return hasNegativeNet(m) ? baseGross(m) + 1000 : 250 + 100 * m;
}

// Where a written dialog register is kept: set, bank and register in one key.
std::uint32_t dialogKey(std::size_t set, std::size_t bank, std::uint16_t reg)
{
    return static_cast<std::uint32_t>(set << 18 | bank << 16 | reg);
}

std::uint16_t highWord(std::int32_t v)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
}

std::uint16_t lowWord(std::int32_t v)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

} // namespace

RegisterModel::RegisterModel(bool fixed, const std::vector<int> &missing, bool perModule)
    : m_fixed(fixed)
    , m_perModule(perModule)
    , m_start(Clock::now())
    , m_parameters(ParameterSetCount, std::vector<std::uint16_t>(ParameterSetSize, 0))
{
    for (int m : missing)
        m_missing.at(static_cast<std::size_t>(m)) = true;

    for (std::size_t set = 0; set < ParameterSetCount; ++set) {
        // With perModule the unit id shows in the thousands, so that a value
        // copied from one module to another is told from the other's own.
        const std::size_t unit = set < ModuleCount ? set : 255u;
        const std::size_t offset = perModule ? 1000 * unit : 0;
        for (std::size_t sheet = 0; sheet < SheetBases.size(); ++sheet) {
            for (int n = 1; n <= ParametersPerSheet; ++n) {
                const auto value = static_cast<std::int32_t>((sheet + 1) * 1000000 + offset
                                                             + static_cast<std::size_t>(n));
                const std::size_t index = sheet * ParameterRegistersPerSheet + 2 * static_cast<std::size_t>(n - 1);
                m_parameters[set][index] = highWord(value);
                m_parameters[set][index + 1] = lowWord(value);
            }
        }
    }
}

std::vector<int> RegisterModel::defaultMissing(bool fixed)
{
    if (fixed)
        return {};
    return {5, 12, 40};
}

RegisterModel::Area RegisterModel::areaOf(std::uint16_t reg)
{
    if (reg >= ModuleBase && reg < ModuleEnd)
        return Area::Module;
    if (reg == SelectorRegister)
        return Area::Selector;
    if (reg == ConverterRegister || reg == ConverterRegister + 1 || reg == TemperatureRegister)
        return Area::Live;
    for (std::uint16_t base : SheetBases) {
        if (reg >= base && reg < base + ParameterRegistersPerSheet)
            return Area::Parameter;
    }
    return Area::Dialog;
}

RegisterModel::Sample RegisterModel::sample(int m)
{
    Sample s;
    if (m_missing[static_cast<std::size_t>(m)]) {
        s.qualifier = MissingQualifier;
        return s;
    }
    if (m_fixed) {
        s.gross = 1000 * (m + 1);
        s.net = s.gross - 100 * m;
        s.qualifier = static_cast<std::uint16_t>(m);
        return s;
    }

    // Every module swings on its own slow period so neighbours never move in
    // lockstep; the noise makes consecutive polls differ as on a real scale.
    constexpr double twoPi = 6.283185307179586;
    const double t = std::chrono::duration<double>(Clock::now() - m_start).count();
    const double amplitude = 150.0 + 5.0 * m;
    const double period = 20.0 + 5.0 * (m % 7);
    const double drift = amplitude * std::sin(twoPi * t / period + 0.7 * m);
    const int noise = static_cast<int>(m_noise() % 7u) - 3;
    s.gross = baseGross(m) + static_cast<std::int32_t>(std::lround(drift)) + noise;
    s.net = s.gross - tare(m);
    s.qualifier = 0;
    return s;
}

std::size_t RegisterModel::setOf(std::uint8_t unit) const
{
    if (!m_perModule)
        return 0;
    // The gateway refuses every other unit id before it asks.
    return unit < ModuleCount ? unit : ParameterSetCount - 1;
}

std::size_t RegisterModel::bankOf(std::uint8_t unit, std::uint16_t reg) const
{
    return isBanked(reg) ? static_cast<std::size_t>(m_selectors[setOf(unit)]) : 0u;
}

std::uint16_t RegisterModel::startValue(std::uint8_t unit, std::size_t bank, std::uint16_t reg) const
{
    const std::uint32_t unitOffset = m_perModule ? 0x100u * unit : 0u;
    return static_cast<std::uint16_t>((reg + 0x1000u * static_cast<std::uint32_t>(bank) + unitOffset) & 0xFFFFu);
}

std::uint16_t RegisterModel::dialog(std::uint8_t unit, std::uint16_t reg) const
{
    const std::size_t bank = bankOf(unit, reg);
    const auto written = m_dialogWritten.find(dialogKey(setOf(unit), bank, reg));
    return written != m_dialogWritten.end() ? written->second : startValue(unit, bank, reg);
}

std::uint16_t &RegisterModel::parameter(std::uint8_t unit, std::uint16_t reg)
{
    // The gateway refuses every other unit id before it asks.
    const std::size_t set = unit < ModuleCount ? unit : ParameterSetCount - 1;
    for (std::size_t sheet = 0; sheet < SheetBases.size(); ++sheet) {
        const std::uint16_t base = SheetBases[sheet];
        if (reg >= base && reg < base + ParameterRegistersPerSheet)
            return m_parameters[set][sheet * ParameterRegistersPerSheet + static_cast<std::size_t>(reg - base)];
    }
    // areaOf() said Parameter, so one of the sheets holds reg.
    std::abort();
}

RegisterModel::LiveSample RegisterModel::liveSample()
{
    LiveSample s;
    const long step = m_liveReads++;
    if (m_fixed) {
        s.converter = FixedConverterStart + static_cast<std::int32_t>(step);
        s.temperature = static_cast<std::int16_t>(FixedTemperatureStart + step % 50);
        return s;
    }
    // A converter swings fast enough to change between any two reads; the
    // temperature creeps, with a tenth of noise so the display is seen alive.
    constexpr double twoPi = 6.283185307179586;
    const double t = std::chrono::duration<double>(Clock::now() - m_start).count();
    const int noise = static_cast<int>(m_noise() % 41u) - 20;
    s.converter = 524288 + static_cast<std::int32_t>(std::lround(40000.0 * std::sin(twoPi * t / 6.0))) + noise;
    const int tenth = static_cast<int>(m_noise() % 3u) - 1;
    s.temperature = static_cast<std::int16_t>(235 + std::lround(20.0 * std::sin(twoPi * t / 90.0)) + tenth);
    return s;
}

void RegisterModel::read(std::uint8_t unit, std::uint16_t first, int count, std::uint16_t *out)
{
    std::map<int, Sample> samples;
    std::optional<LiveSample> live;
    for (int i = 0; i < count; ++i) {
        const auto reg = static_cast<std::uint16_t>(first + i);
        switch (areaOf(reg)) {
        case Area::Module: {
            const int m = (reg - ModuleBase) / RegistersPerModule;
            auto it = samples.find(m);
            if (it == samples.end())
                it = samples.emplace(m, sample(m)).first;
            const Sample &s = it->second;
            switch ((reg - ModuleBase) % RegistersPerModule) {
            case 0: out[i] = highWord(s.gross); break;
            case 1: out[i] = lowWord(s.gross); break;
            case 2: out[i] = highWord(s.net); break;
            case 3: out[i] = lowWord(s.net); break;
            default: out[i] = s.qualifier; break;
            }
            break;
        }
        case Area::Parameter: out[i] = parameter(unit, reg); break;
        case Area::Selector: out[i] = static_cast<std::uint16_t>(m_selectors[setOf(unit)]); break;
        case Area::Live:
            // One sample per read, so the two words of the pair belong together.
            if (!live)
                live = liveSample();
            if (reg == TemperatureRegister)
                out[i] = static_cast<std::uint16_t>(live->temperature);
            else if (reg == ConverterRegister)
                out[i] = highWord(live->converter);
            else
                out[i] = lowWord(live->converter);
            break;
        case Area::Dialog: out[i] = dialog(unit, reg); break;
        }
    }
}

int RegisterModel::checkWrite(std::uint16_t reg, std::uint16_t value) const
{
    switch (areaOf(reg)) {
    case Area::Module:
    case Area::Live: return MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    case Area::Selector: return value < BankCount ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    case Area::Parameter:
    case Area::Dialog: return 0;
    }
    return 0;
}

void RegisterModel::write(std::uint8_t unit, std::uint16_t reg, std::uint16_t value)
{
    switch (areaOf(reg)) {
    case Area::Module:
    case Area::Live: break;
    case Area::Selector:
        if (value < BankCount)
            m_selectors[setOf(unit)] = value;
        break;
    case Area::Parameter: parameter(unit, reg) = value; break;
    case Area::Dialog: m_dialogWritten[dialogKey(setOf(unit), bankOf(unit, reg), reg)] = value; break;
    }
}

} // namespace sim
