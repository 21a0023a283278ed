// Merges configuration layers, lowest precedence first, into one JSON object by merge patch, and
// keeps every merged layer with its source for the property-source report.
#pragma once

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/model/api/v2/overrides.h"
#include "config/source/property_source_kind.h"
#include "json/untyped.h"

namespace zanthagent::config::merger {

using source::PropertySourceKind;

template <class Layer>
using SourceList = std::vector<std::pair<PropertySourceKind, Layer>>;

// Layer is ConfigApiV2Overrides (agent level) or ConfigApplicationApiV2Overrides (one application).
template <class Layer>
class PropertyMerger {
public:
    // Starts from the built-in defaults.
    explicit PropertyMerger(Layer defaults) : value(model::api::v2::serialize(defaults)) {
        sources.emplace_back(PropertySourceKind::Defaults, std::move(defaults));
    }

    // The layer's set members replace the merged ones; members it leaves out stay. Gives the
    // layer's own object.
    nlohmann::json merge_source(PropertySourceKind kind, Layer layer) {
        nlohmann::json patch = model::api::v2::serialize(layer);
        json::merge_patch(value, patch);
        sources.emplace_back(kind, std::move(layer));
        return patch;
    }

    nlohmann::json value;
    SourceList<Layer> sources;
};

using AgentMerger = PropertyMerger<model::api::v2::ConfigApiV2Overrides>;
using AppMerger = PropertyMerger<model::api::v2::ConfigApplicationApiV2Overrides>;

}  // namespace zanthagent::config::merger
