#include "health/scsi_logs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A log page from its parameters; the page length is what they add up to unless given.
struct Page {
  Bytes bytes;

  explicit Page(std::uint8_t code, std::uint8_t subpage = 0) : bytes{code, subpage, 0, 0} {}
  Page& Parameter(std::uint16_t code, std::initializer_list<std::uint8_t> value, std::uint8_t control = 0x03) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), control,
                               static_cast<std::uint8_t>(value.size())});
    bytes.insert(bytes.end(), value);
    return *this;
  }
  Bytes Done(int lengthChange = 0) const {
    Bytes page = bytes;
    const auto length = static_cast<std::uint16_t>(static_cast<int>(page.size()) - 4 + lengthChange);
    page[2] = static_cast<std::uint8_t>(length >> 8);
    page[3] = static_cast<std::uint8_t>(length);
    return page;
  }
};

Bytes Temperature() { return Page(0x0D).Parameter(0x0000, {0x00, 37}).Parameter(0x0001, {0x00, 60}).Done(); }

TEST(ScsiLogs, ParametersOfAPage) {
  const auto page = DecodeLogPage(Page(0x0D).Parameter(0x0000, {0x00, 37}).Parameter(0x8001, {}, 0x80).Done());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pageCode, 0x0D);
  EXPECT_FALSE(page->truncated);
  ASSERT_EQ(page->parameters.size(), 2u);
  EXPECT_EQ(page->parameters[0].code, 0x0000);
  EXPECT_EQ(page->parameters[0].control, 0x03);
  EXPECT_EQ(page->parameters[0].value, (Bytes{0x00, 37}));
  EXPECT_EQ(page->parameters[1].code, 0x8001);
  EXPECT_TRUE(page->parameters[1].value.empty());
  // DS and SPF in byte 0 are not part of the code.
  Bytes flagged = Temperature();
  flagged[0] = 0xC0 | 0x0D;
  flagged[1] = 0x02;
  const auto subpage = DecodeLogPage(flagged);
  EXPECT_EQ(subpage->pageCode, 0x0D);
  EXPECT_TRUE(subpage->subpageFormat);
  EXPECT_EQ(subpage->subpage, 0x02);
  EXPECT_FALSE(DecodeTemperaturePage(flagged));  // a subpage is not the page
  EXPECT_FALSE(DecodeLogPage(Bytes{0x0D, 0x00, 0x00}));
}

// Lengths that do not add up: the page says more than the answer holds, or less than its
// parameters need, or a parameter runs past the page.
TEST(ScsiLogs, OddLengths) {
  const Bytes whole = Temperature();
  const auto cut = DecodeLogPage(std::span(whole).first(whole.size() - 1));
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->truncated);
  ASSERT_EQ(cut->parameters.size(), 1u);
  const auto temperatures = DecodeTemperaturePage(std::span(whole).first(whole.size() - 1));
  EXPECT_EQ(temperatures->currentCelsius, 37);
  EXPECT_EQ(temperatures->referenceCelsius, std::nullopt);

  const auto shortLength = DecodeLogPage(Page(0x0D).Parameter(0, {0x00, 37}).Parameter(1, {0x00, 60}).Done(-3));
  EXPECT_TRUE(shortLength->truncated);
  EXPECT_EQ(shortLength->parameters.size(), 1u);

  const auto headCut = DecodeLogPage(Page(0x0D).Parameter(0, {0x00, 37}).Parameter(1, {0x00, 60}).Done(-5));
  EXPECT_TRUE(headCut->truncated);
  EXPECT_EQ(headCut->parameters.size(), 1u);

  Bytes overlong = Temperature();
  overlong[7] = 0xF0;  // the first parameter claims 240 bytes
  const auto runs = DecodeLogPage(overlong);
  EXPECT_TRUE(runs->truncated);
  EXPECT_TRUE(runs->parameters.empty());

  Bytes padded = Temperature();  // bytes past the page length are not read
  padded.insert(padded.end(), {0x00, 0x02, 0x03, 0x01, 0x55});
  EXPECT_EQ(DecodeLogPage(padded)->parameters.size(), 2u);

  // A temperature parameter too short to hold its degrees.
  EXPECT_EQ(DecodeTemperaturePage(Page(0x0D).Parameter(0, {0x00}).Done())->currentCelsius, std::nullopt);
}

TEST(ScsiLogs, Temperatures) {
  const auto t = DecodeTemperaturePage(Temperature());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->currentCelsius, 37);
  EXPECT_EQ(t->referenceCelsius, 60);
  const auto unknown = DecodeTemperaturePage(Page(0x0D).Parameter(0, {0x00, 0xFF}).Done());
  EXPECT_EQ(unknown->currentCelsius, std::nullopt);
  EXPECT_FALSE(DecodeTemperaturePage(Page(0x0E).Parameter(0, {0x00, 37}).Done()));
}

TEST(ScsiLogs, SupportedPages) {
  const Bytes list{0x00, 0x00, 0x00, 0x05, 0x00, 0x0D, 0x0E, 0x2F, 0x30};
  EXPECT_EQ(DecodeSupportedLogPages(list), (Bytes{0x00, 0x0D, 0x0E, 0x2F, 0x30}));
  Bytes claims = list;
  claims[3] = 0x40;  // more than it holds
  EXPECT_EQ(DecodeSupportedLogPages(claims), (Bytes{0x00, 0x0D, 0x0E, 0x2F, 0x30}));
  claims[3] = 0x02;
  EXPECT_EQ(DecodeSupportedLogPages(claims), (Bytes{0x00, 0x0D}));
  EXPECT_EQ(DecodeSupportedLogPages(Bytes{0x00, 0x00, 0x00, 0x00}), Bytes{});
  EXPECT_FALSE(DecodeSupportedLogPages(Bytes{0x0D, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(DecodeSupportedLogPages(Bytes{0x40, 0xFF, 0x00, 0x00}));  // the list of subpages
  EXPECT_FALSE(DecodeSupportedLogPages(Bytes{0x00, 0x00}));
}

TEST(ScsiLogs, StartStopCycles) {
  const Bytes page = Page(0x0E)
                         .Parameter(0x0001, {'2', '0', '1', '9', '2', '3'})
                         .Parameter(0x0002, {' ', ' ', ' ', ' ', ' ', ' '})
                         .Parameter(0x0003, {0x00, 0x00, 0xC3, 0x50})
                         .Parameter(0x0004, {0x00, 0x00, 0x04, 0xD2})
                         .Parameter(0x0005, {0x00, 0x09, 0x27, 0xC0})
                         .Parameter(0x0006, {0x00, 0x01})  // too short for its count
                         .Done();
  const auto cycles = DecodeStartStopPage(page);
  ASSERT_TRUE(cycles);
  ASSERT_TRUE(cycles->manufactured);
  EXPECT_EQ(cycles->manufactured->year, 2019);
  EXPECT_EQ(cycles->manufactured->week, 23);
  EXPECT_FALSE(cycles->accounting);
  EXPECT_EQ(cycles->specifiedStartStops, 50000u);
  EXPECT_EQ(cycles->startStops, 1234u);
  EXPECT_EQ(cycles->specifiedLoadUnloads, 600000u);
  EXPECT_EQ(cycles->loadUnloads, std::nullopt);
}

TEST(ScsiLogs, InformationalExceptions) {
  const auto failing = DecodeInformationalExceptions(Page(0x2F).Parameter(0, {0x5D, 0x10, 40, 0x00}).Done());
  ASSERT_TRUE(failing);
  EXPECT_TRUE(failing->FailurePredicted());
  EXPECT_EQ(failing->ascq, 0x10);
  EXPECT_EQ(failing->temperatureCelsius, 40);
  const auto fine = DecodeInformationalExceptions(Page(0x2F).Parameter(0, {0x00, 0x00, 0xFF}).Done());
  ASSERT_TRUE(fine);
  EXPECT_FALSE(fine->FailurePredicted() || fine->Warning());
  EXPECT_EQ(fine->temperatureCelsius, std::nullopt);
  const auto warm = DecodeInformationalExceptions(Page(0x2F).Parameter(0, {0x0B, 0x01}).Done());
  EXPECT_TRUE(warm->Warning());
  EXPECT_EQ(warm->temperatureCelsius, std::nullopt);
  EXPECT_FALSE(DecodeInformationalExceptions(Page(0x2F).Parameter(0, {0x5D}).Done()));
  EXPECT_FALSE(DecodeInformationalExceptions(Page(0x2F).Parameter(1, {0x5D, 0x10, 40}).Done()));
  EXPECT_FALSE(DecodeInformationalExceptions(Page(0x0D).Parameter(0, {0x5D, 0x10, 40}).Done()));
}

}  // namespace
}  // namespace tolvex::health
