object F: TFuzzForm
  Caption = 'a'#13#10'b'''
  object M: TMemo
    Anchors = [akLeft,, akTop]
  end
end
