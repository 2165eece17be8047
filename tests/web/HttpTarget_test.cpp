// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/HttpTarget.h"

#include <gtest/gtest.h>

#include "web/WebOptions.h"

namespace tavrolin {
namespace {

TEST(HttpTarget, NamesOnlyTheServedPathsWhateverTheEncodingHides) {
    struct Case {
        const char* target;
        Route route;
    };
    const Case cases[] = {
        {"/", Route::Overview},
        {"/sensor/outdoor-1", Route::SensorPage},
        {"/sensor/outdoor-%31", Route::SensorPage},
        {"/static/app.js", Route::Asset},
        {"/static/chart.js", Route::ChartJs},
        {"/events?after=123", Route::Events},
        {"/api/sensors", Route::Sensors},
        {"/api/sensors/wind-0", Route::Sensor},
        {"/api/sensors/wind-0/series?range=year", Route::Series},
        {"/api/sensors/wind-0/series?range=day&since=1796650987456", Route::Series},
        {"/api/sensors/wind-0/series?range=day&since=-1", Route::NotFound},
        {"/api/sensors/wind-0/series?range=day&since=x", Route::NotFound},
        {"/api/sensors/wind-0/csv?from=1000&to=2000", Route::Csv},
        {"/metrics", Route::Metrics},
        {"/static/../../etc/passwd", Route::NotFound},
        {"/static/%2e%2e/%2e%2e/etc/passwd", Route::NotFound},
        {"/static/%2E%2E%2Fsecret", Route::NotFound},
        {"/static//app.js", Route::NotFound},
        {"/static/sub/app.js", Route::NotFound},
        {"/static/app.js%00.png", Route::NotFound},
        {"/static/..%5capp.js", Route::NotFound},
        {"/%", Route::NotFound},
        {"/metrics%2", Route::NotFound},
        {"//metrics", Route::NotFound},
        {"metrics", Route::NotFound},
        {"/Metrics", Route::NotFound},
        {"/sensor/outdoor-8", Route::NotFound},
        {"/sensor/", Route::NotFound},
        {"/api/sensors/outdoor-1/", Route::NotFound},
        {"/api/sensors/outdoor-1/series?range=decade", Route::NotFound},
        {"/api/sensors/outdoor-1/series?from=2000&to=1000", Route::NotFound},
        {"/api/sensors/outdoor-1/series?from=x&to=1000", Route::NotFound},
        {"/api/sensors/outdoor-1/csv?from=1000", Route::NotFound},
        {"/events?after=-1", Route::NotFound},
        {"/events?after=99999999999999999999999", Route::NotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseTarget(c.target).route, c.route) << c.target;
    }
    const Target span = ParseTarget("/api/sensors/rain-0/csv?x=1&from=1000&to=2000");
    EXPECT_EQ(span.sensor, (SensorKey{SensorKind::Rain, 0, false}));
    EXPECT_EQ(span.range.range, ChartRange::Chosen);
    EXPECT_EQ(span.range.toMs, 2000);
    // Every name the pages use is read back as its range.
    for (const ChartRange range : kChartRanges) {
        const std::string target =
            "/api/sensors/rain-0/series?range=" + std::string(RangeName(range));
        EXPECT_EQ(ParseTarget(target).range.range, range) << target;
    }
    EXPECT_EQ(ParseTarget("/api/sensors/rain-0/series").range.range, ChartRange::Day);
}

TEST(HttpTarget, ReadsABasicLoginAndNothingElse) {
    // "anna:geheim:mit:doppelpunkt", "a:", "a:b"
    const auto login = ParseBasicAuthorization("Basic YW5uYTpnZWhlaW06bWl0OmRvcHBlbHB1bmt0");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->user, "anna");
    EXPECT_EQ(login->password, "geheim:mit:doppelpunkt");
    EXPECT_EQ(ParseBasicAuthorization("basic YTo=")->password, "");
    EXPECT_EQ(ParseBasicAuthorization("Basic YTpi")->password, "b");
    for (const char* bad : {"", "Basic", "Basic ", "Bearer YTpi", "Basic YWJj", "Basic YTpi=",
                            "Basic YT=i", "Basic Y*pi", "Basic ====", "Basic YWJjZA"}) {
        EXPECT_FALSE(ParseBasicAuthorization(bad)) << bad;
    }
}

TEST(WebOptions, TakesNumericAddressesOfBothFamilies) {
    EXPECT_EQ(ParseListenAddress("0.0.0.0:8470")->host, "0.0.0.0");
    EXPECT_EQ(ParseListenAddress("[::1]:80")->host, "::1");
    EXPECT_EQ(ParseListenAddress("[::]:65535")->port, 65535);
    for (const char* bad : {"", "8470", ":8470", "localhost:8470", "::1:8470", "[::1]", "1.2.3.4:0",
                            "1.2.3.4:65536", "1.2.3.4:80x", "[1.2.3.4]:80"}) {
        EXPECT_FALSE(ParseListenAddress(bad)) << bad;
    }
    const std::string_view wrong[] = {"--listen", "localhost:1"};
    EXPECT_FALSE(ParseWebOptions(wrong).options);
    const std::string_view half[] = {"--cert", "a.pem"};
    EXPECT_FALSE(ParseWebOptions(half).options);
}

}  // namespace
}  // namespace tavrolin
