object F: TFuzzForm
  object Memo1: TButton
  end
end
