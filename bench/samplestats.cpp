/*
 * Summary figures over the samples gathered so far, each computed afresh on call; with no samples
 * every one is NaN, so no index or division meets an empty vector.
 */
#include "samplestats.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

double SampleStats::Median() const
{
    if (m_values.empty())
        return NoValue;
    // Sorts a copy, so Values() keeps the order of arrival. Samples 4, 1, 9, 2 give mid 2 and (2 +
    // 4) / 2 = 3.
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 != 0 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

double SampleStats::Min() const
{
    return m_values.empty() ? NoValue : *std::min_element(m_values.begin(), m_values.end());
}

double SampleStats::Max() const
{
    return m_values.empty() ? NoValue : *std::max_element(m_values.begin(), m_values.end());
}

double SampleStats::Mean() const
{
    if (m_values.empty())
        return NoValue;
    return std::accumulate(m_values.begin(), m_values.end(), 0.0) / static_cast<double>(m_values.size());
}
