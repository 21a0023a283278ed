package io.zanth.appsensor;

import java.nio.ByteBuffer;

/**
 * The native methods of libzanthagent. Documents go in as direct byte buffers with their length
 * in bytes; answers come back as new byte arrays holding UTF-8 JSON, or null when no answer could
 * be produced. No method throws.
 */
public final class LibZanthAgent {
    private LibZanthAgent() {}

    public static native byte[] createAgent(ByteBuffer request, long length);
    public static native byte[] testAgent(ByteBuffer request, long length);
    public static native byte[] generateHmacKey(ByteBuffer request, long length);

    public static native byte[] updatePolicies(long agent, ByteBuffer policies, long length);
    public static native byte[] requestPolicies(long agent);
    public static native byte[] pollNewPolicies(long agent);

    public static native byte[] performAppFirewallInspection(long agent, ByteBuffer request, long length);
    public static native byte[] applyAppFirewallOnErrorsAndDatabaseSensor(long agent, ByteBuffer sensorInput, long length);
    public static native byte[] patchesInspectRequest(long agent, ByteBuffer request, long length);
    public static native byte[] patchesIsRequestSuspicious(long agent, ByteBuffer request, long length);

    public static native byte[] getCommandInjectionWithPathMatches(long agent, ByteBuffer command, long length);
    public static native byte[] fileAccessOnOpen(long agent, ByteBuffer fileAccess, long length);

    public static native byte[] getHeaders(long agent, ByteBuffer request, long length);
    public static native byte[] checkHttpRedirect(long agent, ByteBuffer request, long length);
    public static native byte[] getJsAgentScriptTag(long agent, ByteBuffer request, long length);

    public static native byte[] reportRouteTiming(long agent, ByteBuffer timing, long length);
    public static native byte[] reportSessionMetric(long agent, ByteBuffer session, long length);
    public static native boolean reportRouteInfo(long agent, ByteBuffer routes, long length);
    public static native void loginFraudApply(long agent, ByteBuffer login, long length);

    public static native byte[] logMessage(long agent, ByteBuffer message, long length);
    public static native byte[] logPayload(long agent, ByteBuffer message, long length);
    public static native byte[] sendSanitizedEvents(long agent, ByteBuffer events, long length);

    public static native String sanitizeUri(String uri);
    public static native int checkInjection(int flags, ByteBuffer data, long length);
    public static native byte[] startPathDiscovery0();
    public static native String getVersion();
}
