#pragma once

#include <cstddef>
#include <vector>

// A run's samples of one figure. Medians and maxima, never means alone: one
// scheduler hiccup must not move the figure, and must still be seen.
class SampleStats
{
public:
    void Add(double value) { m_values.push_back(value); }
    std::size_t Count() const { return m_values.size(); }
    bool Empty() const { return m_values.empty(); }
    const std::vector<double> &Values() const { return m_values; }

    double Median() const;
    double Min() const;
    double Max() const;
    double Mean() const;

private:
    std::vector<double> m_values;
};
