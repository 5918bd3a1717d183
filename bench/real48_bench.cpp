/*
 * Times Real48 addition, multiplication, division and rounding to an integer, one operation per
 * counted item. It also times a 321-point row of shifted, scaled and rounded products. The binary
 * operations take operand pairs from a fixed table of eight values.
 */
#include "runtime/real48.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// A few operands of different magnitudes and signs, cycled so that the
// branches of the operations are not all predicted the same way.
std::array<Real48, 8> Operands() {
  return {Real48::Nearest(0.1),    Real48::Nearest(-160.5), Real48::Nearest(1.7),
          Real48::Nearest(6.8),    Real48::Nearest(-0.005), Real48::FromInt(255),
          Real48::Nearest(1e-12),  Real48::Nearest(3.25)};
}

template <typename Op>
void RunBinary(benchmark::State& state, Op op) {
  // Returned by value each time, so each benchmark gets its own copy.
  const auto operands = Operands();
  size_t i = 0;
  for (auto _ : state) {
    // i & 7 pairs with (i + 3) & 7. For example, i = 0 gives 0.1 and 6.8, and i = 5 gives 255 and
    // 0.1.
    Real48 r = op(operands[i & 7], operands[(i + 3) & 7]);
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Real48Add(benchmark::State& state) {
  RunBinary(state, [](Real48 a, Real48 b) { return a + b; });
}
void BM_Real48Mul(benchmark::State& state) {
  RunBinary(state, [](Real48 a, Real48 b) { return a * b; });
}
void BM_Real48Div(benchmark::State& state) {
  RunBinary(state, [](Real48 a, Real48 b) { return a / b; });
}

void BM_Real48Round(benchmark::State& state) {
  const auto operands = Operands();
  size_t i = 0;
  for (auto _ : state) {
    int32_t r = operands[i & 7].Round();
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The heaviest use in the show: one grid level of 321 products, rounded.
void BM_Real48GridRow(benchmark::State& state) {
  // The product's sign and size depend on c. With c = 0 it is (0 - 160.5) * 17.3, about -2776.65.
  const Real48 scale = Real48::Nearest(17.300000000003);
  const Real48 centre = Real48::Nearest(160.5);
  for (auto _ : state) {
    int32_t sum = 0;
    // c runs from 0 to 320 inclusive, so c - 160.5 spans -160.5 to 159.5. The sum keeps every
    // rounded result in use.
    for (int c = 0; c <= 320; ++c) sum += ((Real48::FromInt(c) - centre) * scale).Round();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 321);
}

BENCHMARK(BM_Real48Add);
BENCHMARK(BM_Real48Mul);
BENCHMARK(BM_Real48Div);
BENCHMARK(BM_Real48Round);
BENCHMARK(BM_Real48GridRow);

}  // namespace
