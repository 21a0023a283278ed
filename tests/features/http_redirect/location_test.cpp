// Where a redirect location goes as a browser reads it, and the local server name split from its
// port.
#include "features/http_redirect/location.h"

#include <gtest/gtest.h>

#include "util/str.h"

namespace zanthagent::features::http_redirect {
namespace {

using Kind = LocationHost::Kind;

// The location as the check reads it: normalised as a browser does, then lower-cased.
LocationHost read(std::string_view location) {
    // Both steps run before parsing, so location_host sees no literal capitals. The expected hosts
    // below are therefore lower case even under custom:, a scheme for which a URL parser keeps the
    // host's case.
    return location_host(util::str::to_lower_unicode(browser_normalized(location)));
}

// Without a valid scheme or two leading slashes a location stays on the same site. A scheme must
// begin with a letter, so "1http:" and "-x:" start paths; "data" has no colon; %2f is not decoded,
// which leaves "/%2fevil.example" with one slash.
TEST(LocationHost, PathsOnTheSameSiteAreRelative) {
    for (std::string_view location : {"/next", "next/page", "?q=1", "#top", "data", "/%2fevil.example", "",
                                      "1http://evil.example", "-x:y"}) {
        EXPECT_EQ(read(location), (LocationHost{Kind::Relative, ""})) << location;
    }
}

// A reference to another host is judged by that host however a browser lets it be spelled.
TEST(LocationHost, NetworkPathReferencesNameTheirHost) {
    // For web schemes a backslash counts as a slash, and surplus or missing slashes before the
    // host are accepted. Tabs and line breaks vanish wherever they stand, while spaces and control
    // characters go only at the ends.
    for (std::string_view location :
         {"//evil.example/x", "/\\evil.example", "\\\\evil.example", "\\/evil.example", "///evil.example",
          "/\t/evil.example", "/\n\\evil.example", " \r\n//evil.example", "\x01//evil.example/ ", "//EVIL.example",
          "//user@evil.example:8080?x", "https:evil.example", "https:\\\\evil.example", "http:/\\/evil.example",
          "ws://evil.example", "ht\ttps://evil.example"}) {
        EXPECT_EQ(read(location), (LocationHost{Kind::Host, "evil.example"})) << location;
    }
}

// User info runs to the last @, but only within the authority, which a slash, backslash, ? or #
// ends first. So in the third row the part before @ is a user name, while in the fourth the
// backslash has already ended the host.
TEST(LocationHost, TheHostEndsWhereABrowserEndsIt) {
    const struct {
        std::string_view location;
        std::string_view host;
    } rows[] = {
        {"https://Other.Host:8443/p?q=1", "other.host"},
        {"https://user:pw@evil.example/", "evil.example"},
        {"https://a.partner.test@evil.example", "evil.example"},
        {"https://evil.example\\@a.partner.test", "evil.example"},
        {"https://evil.example?.partner.test", "evil.example"},
        {"https://evil.example#@partner.test", "evil.example"},
        {"https://evil.example:/", "evil.example"},
        {"https://evil.example:00080/", "evil.example"},
        {"https://evil.example./", "evil.example."},
        {"https://ev%69l.example", "evil.example"},
        {"https://b\xc3\xbc" "cher.example/", "xn--bcher-kva.example"},
        {"https://evil\xe3\x80\x82" "example", "evil.example"},
        {"https://[::1]:8080/x", "[::1]"},
        {"https://[0:0::1]/", "[::1]"},
        {"https://[::FFFF:7F00:1]/", "[::ffff:7f00:1]"},
        {"https://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
        {"https://0x7f.1/", "127.0.0.1"},
        {"https://2130706433", "127.0.0.1"},
        {"https://127.0.0.1./", "127.0.0.1"},
        {"ftp://files.example", "files.example"},
        {"file://server/share", "server"},
        {"custom://Host.Example/x", "host.example"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(read(row.location), (LocationHost{Kind::Host, std::string(row.host)})) << row.location;
    }
}

// An empty host is an error for https but not for custom: or file:. With file:, localhost and a
// drive letter also count as no host.
TEST(LocationHost, AddressesWithoutAHostOrThatDoNotParse) {
    const struct {
        std::string_view location;
        // The text holds the error's name for Invalid and is empty for NoHost. A numeric last
        // label forces an IPv4 reading, so "evil.09" fails because 9 is no octal digit.
        LocationHost expected;
    } rows[] = {
        {"mailto:a@b.example", {Kind::NoHost, ""}},
        {"javascript:alert(1)", {Kind::NoHost, ""}},
        {"file:///etc/passwd", {Kind::NoHost, ""}},
        {"file://localhost/x", {Kind::NoHost, ""}},
        {"file://c:/x", {Kind::NoHost, ""}},
        {"custom:opaque", {Kind::NoHost, ""}},
        {"custom://", {Kind::NoHost, ""}},
        {"https:///", {Kind::Invalid, "EmptyHost"}},
        {"//", {Kind::Invalid, "EmptyHost"}},
        {"https://user@", {Kind::Invalid, "EmptyHost"}},
        {"https://:80", {Kind::Invalid, "EmptyHost"}},
        {"https://evil.example:99999/", {Kind::Invalid, "InvalidPort"}},
        {"https://evil.example:8o/", {Kind::Invalid, "InvalidPort"}},
        {"https://[::1/", {Kind::Invalid, "InvalidIpv6Address"}},
        {"https://[zz]/", {Kind::Invalid, "InvalidIpv6Address"}},
        {"https://evil%2f.example", {Kind::Invalid, "InvalidDomainCharacter"}},
        {"https://evil<x>.example", {Kind::Invalid, "InvalidDomainCharacter"}},
        {"custom://a b/", {Kind::Invalid, "InvalidDomainCharacter"}},
        {"https://1.2.3.256", {Kind::Invalid, "InvalidIpv4Address"}},
        {"https://1.2.3.4.5", {Kind::Invalid, "InvalidIpv4Address"}},
        {"https://evil.09", {Kind::Invalid, "InvalidIpv4Address"}},
        {"https://%ff.example", {Kind::Invalid, "IdnaError"}},
        {"https://xn--a\xe2\x80\x8d.example", {Kind::Invalid, "IdnaError"}},
    };
    for (const auto& row : rows) EXPECT_EQ(read(row.location), row.expected) << row.location;
}

// The comma itself is left out. Without a comma the media type is dropped too, so only "data:"
// remains.
TEST(DataLocation, PrefixUpToTheFirstComma) {
    EXPECT_EQ(get_data_and_content_type("data:text/html;base64,AAAA"), "data:text/html;base64");
    EXPECT_EQ(get_data_and_content_type("data:,x,y"), "data:");
    EXPECT_EQ(get_data_and_content_type("data:text/plain"), "data:");
}

// Several colons without brackets mean a bare IPv6 address, so "::1" loses nothing. local_host
// also brings the name to the form location_host gives, which makes the two comparable; text that
// does not parse, such as "[::1", is kept.
TEST(LocalServer, PortSplitWithIpv6BracketsInMind) {
    const struct {
        std::optional<std::string> server;
        std::optional<std::string> reported;  // strip_port: letter case as received
        std::string compared;                 // local_host
    } rows[] = {
        {"App.Local:8080", "App.Local", "app.local"},
        {"app.local", "app.local", "app.local"},
        {"[::1]:8080", "[::1]", "[::1]"},
        {"[::1]", "[::1]", "[::1]"},
        {"[0:0:0:0:0:0:0:1]:8443", "[0:0:0:0:0:0:0:1]", "[::1]"},
        {"::1", "::1", "[::1]"},
        {"FE80::1", "FE80::1", "[fe80::1]"},
        {"[::1", "[::1", "[::1"},
        {":8080", "", ""},
        {"B\xc3\x9c" "CHER.example:1", "B\xc3\x9c" "CHER.example", "xn--bcher-kva.example"},
        {"127.1:8080", "127.1", "127.0.0.1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strip_port(row.server), row.reported) << *row.server;
        EXPECT_EQ(local_host(*row.server), row.compared) << *row.server;
    }
    // The loop dereferences the server of each row, so the absent server has to be tested outside
    // the table.
    EXPECT_EQ(strip_port(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace zanthagent::features::http_redirect
