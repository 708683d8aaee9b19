// A plain library that a test plug-in links against; it has no plug-in entry of its own.
extern "C" __attribute__((visibility("default"))) int zylTestDependencyValue()
{
    return 42;
}
