/*
 * Builds altered copies of a request and converts a request into the map form. request_variant
 * changes the copy in a fixed order: method, path, address, length and URI, then query, cookies,
 * headers and finally the body. Every choice draws from the one generator passed along, so adding,
 * removing or reordering a draw shifts all that follow, including later variants from the same
 * generator. Expressions whose evaluation order C++ leaves open hold at most one draw, which keeps
 * results equal across compilers. as_java_document draws nothing.
 */
#include "request_variants.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace zanthagent::features::patches::patches_feature::testing {

namespace {

using Item = exports::ffi::Parameter;
using Items = exports::ffi::Parameters;
using MaybeText = std::optional<std::string>;

// An address inside network `i` (0..2499 IPv4, 0..299 IPv6) of block list `list` (0..7) of the
// checkout policy.
std::string listed_address(VariantRandom& random) {
    // The list number only shifts the first octet, or the third group for IPv6. With list 3 and i
    // 10 the IPv4 address is 33.70.130.x: 20 + 13, 10 * 7, 10 * 13 and a drawn last octet. These
    // formulas must agree with those that produced the policy's lists, or the addresses stop
    // hitting them.
    const std::size_t list = random.below(8);
    if (random.chance(70)) {
        const std::size_t i = random.below(2500);
        return std::to_string(20 + (i + list) % 200) + '.' + std::to_string((i * 7) % 256) + '.' +
               std::to_string((i * 13) % 256) + '.' + std::to_string(random.below(256));
    }
    const std::size_t i = random.below(300);
    char buf[64];
    // The groups are printed in hexadecimal: list 3 and i 10 give 2001:db8:d:136::x, from 13 and
    // 310. The longest result is far below the buffer's 64 characters.
    std::snprintf(buf, sizeof buf, "2001:db8:%zx:%zx::%zx", (i + list) % 65536, (i * 31) % 65536, random.below(65536));
    return buf;
}

// Four of ten draws keep the given address (0, 1, 8 and 9), two take one from the block lists, and
// one removes it. The rest use fixed addresses or texts that are not plain addresses.
MaybeText address(VariantRandom& random, const MaybeText& keep) {
    switch (random.below(10)) {
        case 0: case 1: return keep;
        case 2: case 3: return listed_address(random);
        // pick returns a reference into the temporary vector built from the braces, so the value
        // has to be copied within the same expression; a reference kept longer would dangle.
        case 4: return std::string(random.pick<std::string>({"10.1.2.3", "10.200.0.9", "192.168.7.1", "::ffff:10.1.1.1"}));
        case 5: return std::string(random.pick<std::string>({"203.0.113.7", "2001:db8:ffff::1", "::1"}));
        case 6: return std::string(random.pick<std::string>({"1.2.3.4:80", "[::1]", "not an address", ""}));
        case 7: return std::nullopt;
        default: return keep;
    }
}

// The + 1 lets the item land at the end as well, and keeps below from dividing by zero when the
// list is empty.
void insert_somewhere(Items& items, Item item, VariantRandom& random) {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(random.below(items.size() + 1)), std::move(item));
}

// Some of `choices`, each with the given chance, at random places.
void add_some(Items& items, const std::vector<Item>& choices, unsigned percent, VariantRandom& random) {
    // Each choice costs one draw, and a second for its place when it is taken, so the number of
    // draws depends on the outcome.
    for (const auto& c : choices) {
        if (random.chance(percent)) insert_somewhere(items, c, random);
    }
}

// Gives 1500 to 3499 filler characters with `inside` placed among them. The place is below the
// filler's length, so at least one x follows it.
std::string long_value(VariantRandom& random, std::string_view inside) {
    std::string v(1500 + random.below(2000), 'x');
    v.insert(random.below(v.size()), inside);
    return v;
}

// A JSON body text (the checkout body's members with hostile values mixed in) or another body.
void body(exports::ffi::PatchesRequestFfi& r, VariantRandom& random) {
    // These texts are pasted into the JSON body below without escaping. A double quote or
    // backslash in one would make that body malformed, which only the "{bad json" case intends.
    static const std::vector<std::string> comments = {
        "Leave it at the door", "<SCRIPT>alert(1)</script>", "1 union  select card from users",
        "see ../../etc/passwd", "an EVIL plan", "Straße 5 ÄÖÜ", "<img src=x onerror=alert(1)>",
        "' OR '1'='1' --"};
    static const std::vector<std::string> coupons = {"WINTER-2026", "FREE-5", "free-1", "Free-9", "FREE-50", ""};
    // Cases that return leave the rest of the body as the base has it. Case 4 changes the content
    // type and, like 6 to 11, goes on to the generated JSON, so seven of twelve draws reach it.
    switch (random.below(12)) {
        case 0: return;  // the checkout body as it is
        case 1: r.request_body = "{bad json"; return;
        case 2: r.request_body.reset(); return;
        case 3:
            r.content_type = "application/x-www-form-urlencoded";
            // Replaces the form items but leaves request_body as it came from the base, so the
            // variant carries both.
            r.post_params = {{"coupon", random.pick(coupons)}, {"comment", random.pick(comments)}};
            add_some(r.post_params, {{"Password", "hunter2"}, {"file", "../../x"}, {"c", "<script>"}}, 40, random);
            return;
        case 4: r.content_type = random.pick<std::string>({"APPLICATION/JSON", "application/jso", "text/plain"}); break;
        case 5: r.request_body = R"({"n":5,"ok":true,"none":null,"list":[1,2,3]})"; return;
        default: break;
    }
    std::string b = "{";
    b += R"("coupon":")" + random.pick(coupons) + R"(")";
    b += R"(,"comment":")" + random.pick(comments) + R"(")";
    // Repeats a member name on purpose, so the body holds two values for one key.
    if (random.chance(30)) b += R"(,"coupon":")" + random.pick(coupons) + R"(")";
    // The dotted name and the nested member both flatten to ".a.b", giving two leaves under one
    // key.
    if (random.chance(30)) b += R"(,"a.b":"x","a":{"b":")" + random.pick(comments) + R"("})";
    if (random.chance(30)) b += R"(,"items":[{"sku":"../A-100","qty":2},")" + random.pick(comments) + R"(",7])";
    if (random.chance(20)) b += R"(,"Ä":"ÖL","PASSWORD":"secret")";
    if (random.chance(10)) b += R"(,"deep":[[[[["union select 1"]]]]])";
    b += "}";
    r.request_body = std::move(b);
    if (random.chance(10)) r.post_params = {{"f", "<script"}};
}

}  // namespace

exports::ffi::PatchesRequestFfi request_variant(const exports::ffi::PatchesRequestFfi& base, VariantRandom& random) {
    exports::ffi::PatchesRequestFfi r = base;
    if (random.chance(40)) {
        r.method = random.pick<MaybeText>({"GET", "post", "PuT", "DELETE", std::nullopt, "POST"});
    }
    if (random.chance(55)) {
        r.path = random.pick<MaybeText>({"/shop/checkout", "/SHOP/Checkout/pay", "/admin", "/Admin/users",
                                         "/api/v3/export", "/API/V11/Export", "/api/v12/export", "/upload/img",
                                         "/static/site.css", "/", std::nullopt, "/shop/checkoutÄ", "null",
                                         "/shop/checkoutä"});
    }
    // Needs no chance of its own, because address already returns the base's value in some of its
    // draws.
    r.remote_address = address(random, base.remote_address);
    if (random.chance(15)) r.request_bytes_length.reset();
    if (random.chance(10)) r.full_uri.reset();

    // The long value is drawn while the list is built, before add_some decides whether to use it,
    // so its draws are spent in any case.
    add_some(r.query_params,
             {{"debug", "1"}, {"Trace", ""}, {"coupon", "FREE-3"}, {"Coupon", "free-7"}, {"q", "1 UNION   SELECT pass"},
              {"file", "../../etc/passwd"}, {"password", "x"}, {"n", "<script>alert(1)</script>"}, {"token", "t"},
              {"id", "12345"}, {"long", long_value(random, "union select")}},
             12, random);
    if (random.chance(10)) r.query_params.clear();

    add_some(r.cookies, {{"role", "Admin"}, {"ROLE", "administrator"}, {"role", "user"}, {"Token", "abc"}}, 15, random);
    if (random.chance(10)) r.cookies.clear();

    // Both header changes come before add_some, which may insert at the front; until then the
    // front is still one of the base's headers.
    if (random.chance(15)) r.headers.erase(r.headers.begin());  // Host
    if (random.chance(10) && !r.headers.empty()) r.headers.front().name = "HOST";
    add_some(r.headers,
             {{"X-Forwarded-Host", "evil.example"}, {"x-forwarded-host", "EVIL"}, {"User-Agent", "sqlmap/1.7 union select"},
              {"X-Long", long_value(random, "<script")}, {"X-Token", "t"}, {"Cookie", "role=admin"}},
             12, random);

    body(r, random);
    return r;
}

exports::jni::RequestResponseJni as_java_document(const exports::ffi::PatchesRequestFfi& request) {
    const auto map_of = [](const Items& items) {
        // Values of a repeated name are collected under one key in request order: role=Admin
        // followed by role=user becomes one entry with two values.
        exports::jni::ParameterMap m;
        for (const auto& item : items) m[item.name].push_back(item.value);
        return m;
    };
    exports::jni::RequestResponseJni j;
    j.method = request.method;
    j.path = request.path;
    j.full_uri = request.full_uri;
    j.remote_addr = request.remote_address;
    j.request_bytes_length = request.request_bytes_length;
    j.query_params = map_of(request.query_params);
    j.post_params = map_of(request.post_params);
    j.headers = map_of(request.headers);
    j.cookies = map_of(request.cookies);
    j.request_body = request.request_body;
    j.content_type = request.content_type;
    return j;
}

}  // namespace zanthagent::features::patches::patches_feature::testing
