// The target that makes the precompiled header every test reuses (GoogleTest,
// GoogleMock and the declarations of the build's paths): its own source holds
// nothing else.
